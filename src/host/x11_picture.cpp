/*
 * Presents rectangles of a surface through an XImage laid directly over the surface's pixels,
 * which it never owns. The constructor gathers the display, window, visual and depth and makes the
 * graphics context; put() lets fit() reuse or rebuild the image, then makes one XPutImage call a
 * rectangle and leaves the flush to others. release() serves both the destructor and move
 * assignment, and needs the display still open when there is a context to free.
 */
#include "host/x11_picture.h"

#include <SDL_syswm.h>

#include <utility>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace host {

// The members' default initializers have run by now, so the release() inside the assignment finds
// nothing to free.
X11Picture::X11Picture(X11Picture&& other) noexcept { *this = std::move(other); }

X11Picture& X11Picture::operator=(X11Picture&& other) noexcept {
  if (this != &other) {
    release();
    // The exchanges leave the other object without context or image, so its destructor frees
    // nothing that now belongs here.
    display_ = std::exchange(other.display_, nullptr);
    window_ = std::exchange(other.window_, 0);
    visual_ = std::exchange(other.visual_, nullptr);
    depth_ = std::exchange(other.depth_, 0);
    gc_ = std::exchange(other.gc_, nullptr);
    image_ = std::exchange(other.image_, nullptr);
    image_pixels_ = std::exchange(other.image_pixels_, nullptr);
  }
  return *this;
}

X11Picture::~X11Picture() { release(); }

#if defined(SDL_VIDEO_DRIVER_X11)

X11Picture::X11Picture(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  ::Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return;
  display_ = display;
  window_ = info.info.x11.window;
  visual_ = attributes.visual;
  depth_ = attributes.depth;
  // valid() tests this field, so a window refused by one of the returns above leaves the object
  // not valid.
  gc_ = XCreateGC(display, window_, 0, nullptr);
}

void X11Picture::release() {
  if (image_) {
    auto* image = static_cast<XImage*>(image_);
    // XDestroyImage frees whatever data points to, so the pointer is cleared before the call.
    image->data = nullptr;  // the surface's, not the image's
    XDestroyImage(image);
  }
  if (gc_) XFreeGC(static_cast<::Display*>(display_), static_cast<GC>(gc_));
  image_ = gc_ = nullptr;
  image_pixels_ = nullptr;
}

bool X11Picture::fit(const SDL_Surface& surface) {
  auto* image = static_cast<XImage*>(image_);
  // Only the address and size are compared: the image reads through the pointer, so new colours in
  // the same surface need no new image.
  if (image && image_pixels_ == surface.pixels && image->width == surface.w && image->height == surface.h) return true;
  // The old image goes before the format is tested, so that a refused surface leaves none pointing
  // at pixels that may be gone.
  if (image) {
    image->data = nullptr;
    XDestroyImage(image);
    image_ = nullptr;
    image_pixels_ = nullptr;
  }
  const auto* visual = static_cast<Visual*>(visual_);
  const SDL_PixelFormat* format = surface.format;
  // Four-byte pixels with the visual's own masks: the bytes go to the server as they are.
  if (format->BytesPerPixel != 4 || format->Rmask != visual->red_mask || format->Gmask != visual->green_mask ||
      format->Bmask != visual->blue_mask)
    return false;
  image = XCreateImage(static_cast<::Display*>(display_), static_cast<Visual*>(visual_),
                       static_cast<unsigned>(depth_), ZPixmap, 0, static_cast<char*>(surface.pixels),
                       static_cast<unsigned>(surface.w), static_cast<unsigned>(surface.h), 32, surface.pitch);
  if (!image) return false;
  // A server may store this depth in fewer bits, 24 for example; four-byte pixels would then be
  // read at the wrong places.
  if (image->bits_per_pixel != 32) {
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  // The pixels are in this machine's order; Xlib reorders them for a server of the other.
  image->byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
  image_ = image;
  image_pixels_ = surface.pixels;
  return true;
}

bool X11Picture::put(const SDL_Surface& surface, const SDL_Rect* rects, int count) {
  if (!valid() || !fit(surface)) return false;
  auto* display = static_cast<::Display*>(display_);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    // Source and destination corners are the same because the surface is in window coordinates.
    XPutImage(display, window_, static_cast<GC>(gc_), static_cast<XImage*>(image_), r.x, r.y, r.x, r.y,
              static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  }
  return true;
}

#else

X11Picture::X11Picture(SDL_Window*) {}
void X11Picture::release() {}
bool X11Picture::fit(const SDL_Surface&) { return false; }
bool X11Picture::put(const SDL_Surface&, const SDL_Rect*, int) { return false; }

#endif

}  // namespace host
