#include "host/window/x11_picture.h"

#include <SDL_syswm.h>

#include <cstddef>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#endif

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// A server reached through a socket of this machine sees its memory; one reached over the
// network (a forwarded display too) would look for a segment of the same number of its own.
bool same_machine(::Display* display) {
  const char* name = DisplayString(display);
  return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

std::atomic<bool> refused{false};
int note_refusal(::Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

constexpr int kNativeOrder = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;

}  // namespace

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
  can_share_ = same_machine(display) && XShmQueryExtension(display) == True;
}

void X11Picture::detach() {
  drop_image();
  if (gc_) XFreeGC(static_cast<::Display*>(display_), static_cast<GC>(gc_));
  gc_ = nullptr;
}

void X11Picture::drop_image() {
  if (!image_) return;
  auto* image = static_cast<XImage*>(image_);
  if (auto* segment = static_cast<XShmSegmentInfo*>(segment_)) {
    auto* display = static_cast<::Display*>(display_);
    XShmDetach(display, segment);
    XSync(display, False);  // the server has let go of the segment before it goes
    XDestroyImage(image);   // not the segment: shmdt does
    shmdt(segment->shmaddr);
    delete segment;
    segment_ = nullptr;
  } else {
    image->data = nullptr;  // the surface's, not the image's
    XDestroyImage(image);
  }
  image_ = nullptr;
}

// Four-byte pixels with the visual's own masks: the bytes go to the server as they are.
bool X11Picture::fit(const SDL_Surface& surface) {
  if (const auto* image = static_cast<XImage*>(image_);
      image && (segment_ || image->data == surface.pixels) && image->width == surface.w &&
      image->height == surface.h)
    return true;
  drop_image();  // the surface is new (a resize)
  const auto* visual = static_cast<Visual*>(visual_);
  const SDL_PixelFormat* format = surface.format;
  if (format->BytesPerPixel != 4 || format->Rmask != visual->red_mask ||
      format->Gmask != visual->green_mask || format->Bmask != visual->blue_mask)
    return false;
  if (can_share_ && share(surface)) return true;
  can_share_ = false;  // a server that refused a segment refuses the next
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
  image->byte_order = kNativeOrder;
  return true;
}

// An image over a segment of the surface's size that the server has attached: one round trip,
// at the first present and after a resize.
bool X11Picture::share(const SDL_Surface& surface) {
  auto* display = static_cast<::Display*>(display_);
  auto* segment = new XShmSegmentInfo{};
  XImage* image = XShmCreateImage(display, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_),
                                  ZPixmap, nullptr, segment, static_cast<unsigned>(surface.w),
                                  static_cast<unsigned>(surface.h));
  if (!image || image->bits_per_pixel != 32 || image->byte_order != kNativeOrder) {
    if (image) XDestroyImage(image);
    delete segment;
    return false;
  }
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
  segment->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* memory = segment->shmid < 0 ? nullptr : shmat(segment->shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) memory = nullptr;
  bool attached = false;
  if (memory) {
    segment->shmaddr = image->data = static_cast<char*>(memory);
    segment->readOnly = False;
    refused = false;
    auto* previous = XSetErrorHandler(note_refusal);
    XShmAttach(display, segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    attached = !refused;
  }
  if (segment->shmid >= 0) shmctl(segment->shmid, IPC_RMID, nullptr);  // it goes when both have let go
  if (!attached) {
    image->data = nullptr;
    XDestroyImage(image);
    if (memory) shmdt(memory);
    delete segment;
    return false;
  }
  image_ = image;
  segment_ = segment;
  return true;
}

bool X11Picture::put(const SDL_Surface& surface, const SDL_Rect* rects, int count) {
  if (!gc_ || !fit(surface)) return false;
  auto* display = static_cast<::Display*>(display_);
  auto* image = static_cast<XImage*>(image_);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    if (!segment_) {
      XPutImage(display, window_, static_cast<GC>(gc_), image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                static_cast<unsigned>(r.h));
      continue;
    }
    const auto* from = static_cast<const char*>(surface.pixels);
    for (int y = r.y; y < r.y + r.h; ++y) {
      std::memcpy(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line + r.x * 4,
                  from + static_cast<ptrdiff_t>(y) * surface.pitch + r.x * 4, static_cast<size_t>(r.w) * 4);
    }
    XShmPutImage(display, window_, static_cast<GC>(gc_), image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                 static_cast<unsigned>(r.h), False);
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
bool X11Picture::share(const SDL_Surface&) {
  return false;
}
bool X11Picture::put(const SDL_Surface&, const SDL_Rect*, int) {
  return false;
}

#endif

}  // namespace host
