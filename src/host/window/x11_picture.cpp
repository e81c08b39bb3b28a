#include "host/window/x11_picture.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)

void X11Picture::attach(SDL_Window* window) {
  detach();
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
  gc_ = XCreateGC(display, window_, 0, nullptr);
}

void X11Picture::detach() {
  drop_image();
  if (gc_) XFreeGC(static_cast<::Display*>(display_), static_cast<GC>(gc_));
  gc_ = nullptr;
}

void X11Picture::drop_image() {
  if (!image_) return;
  auto* image = static_cast<XImage*>(image_);
  image->data = nullptr;  // the surface's, not the image's
  XDestroyImage(image);
  image_ = nullptr;
}

bool X11Picture::fit(const SDL_Surface& surface) {
  if (const auto* image = static_cast<XImage*>(image_);
      image && image->data == surface.pixels && image->width == surface.w && image->height == surface.h)
    return true;
  drop_image();  // the surface is new (a resize)
  const auto* visual = static_cast<Visual*>(visual_);
  const SDL_PixelFormat* format = surface.format;
  // Four-byte pixels with the visual's own masks: the bytes go to the server as they are.
  if (format->BytesPerPixel != 4 || format->Rmask != visual->red_mask ||
      format->Gmask != visual->green_mask || format->Bmask != visual->blue_mask)
    return false;
  XImage* image =
      XCreateImage(static_cast<::Display*>(display_), static_cast<Visual*>(visual_),
                   static_cast<unsigned>(depth_), ZPixmap, 0, static_cast<char*>(surface.pixels),
                   static_cast<unsigned>(surface.w), static_cast<unsigned>(surface.h), 32, surface.pitch);
  if (!image) return false;
  image_ = image;
  if (image->bits_per_pixel != 32) {
    drop_image();
    return false;
  }
  // The pixels are in this machine's order; Xlib reorders them for a server of the other.
  image->byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
  return true;
}

bool X11Picture::put(const SDL_Surface& surface, const SDL_Rect* rects, int count) {
  if (!gc_ || !fit(surface)) return false;
  auto* display = static_cast<::Display*>(display_);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    XPutImage(display, window_, static_cast<GC>(gc_), static_cast<XImage*>(image_), r.x, r.y, r.x, r.y,
              static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  }
  return true;
}

#else

void X11Picture::attach(SDL_Window*) {}
void X11Picture::detach() {}
void X11Picture::drop_image() {}
bool X11Picture::fit(const SDL_Surface&) {
  return false;
}
bool X11Picture::put(const SDL_Surface&, const SDL_Rect*, int) {
  return false;
}

#endif

}  // namespace host
