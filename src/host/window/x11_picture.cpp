/*
 * Packs rectangles of a surface into image requests and queues them on the xcb connection beneath
 * Xlib's display. attach() reads the window's depth and masks and the server's pixel layout once,
 * and put() holds each surface against them, refusing one that would need conversion. put() also
 * notes how much the connection had read, which send() compares after its flush, so the two are
 * called in that order.
 */
#include "host/window/x11_picture.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#endif

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

constexpr uint64_t kImageHeaderBytes = 24;
// Rows are packed into requests of at most this much, so that a whole picture at a large scale
// needs no copy of its own size.
constexpr uint64_t kRequestBytes = 256 * 1024;

xcb_connection_t* xcb(void* connection) {
  return static_cast<xcb_connection_t*>(connection);
}

// The server's pixmap format at this depth stores a pixel in 32 bits, in this machine's order.
bool server_takes_ours(const xcb_setup_t* setup, uint8_t depth) {
  const uint8_t ours = SDL_BYTEORDER == SDL_BIG_ENDIAN ? XCB_IMAGE_ORDER_MSB_FIRST : XCB_IMAGE_ORDER_LSB_FIRST;
  if (setup->image_byte_order != ours) return false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    // The first format listed at this depth decides; a depth the server does not list counts as a
    // mismatch.
    if (it.data->depth == depth) return it.data->bits_per_pixel == 32;
  }
  return false;
}

}  // namespace

void X11Picture::attach(SDL_Window* window) {
  // Frees the old context on the old connection first. Each early return below then leaves gc_ at
  // 0, and put() refuses.
  detach();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  ::Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return;
  xcb_connection_t* c = XGetXCBConnection(display);
  if (!c || xcb_connection_has_error(c)) return;
  connection_ = c;
  window_ = static_cast<uint32_t>(info.info.x11.window);
  depth_ = static_cast<uint8_t>(attributes.depth);
  masks_[0] = static_cast<uint32_t>(attributes.visual->red_mask);
  masks_[1] = static_cast<uint32_t>(attributes.visual->green_mask);
  masks_[2] = static_cast<uint32_t>(attributes.visual->blue_mask);
  server_order_ = server_takes_ours(xcb_get_setup(c), depth_);
  // xcb gives the limit in four-byte units: 65535 of them make 262140 bytes, just under
  // kRequestBytes.
  max_request_bytes_ = std::min<uint64_t>(kRequestBytes, uint64_t{xcb_get_maximum_request_length(c)} * 4);
  gc_ = xcb_generate_id(c);
  xcb_create_gc(c, gc_, window_, 0, nullptr);
}

void X11Picture::detach() {
  // The context must be freed while connection_ still names the connection it was made on.
  if (gc_) xcb_free_gc(xcb(connection_), gc_);
  gc_ = 0;
  connection_ = nullptr;
  rows_ = {};
}

bool X11Picture::fits(const SDL_Surface& surface) const {
  const SDL_PixelFormat* format = surface.format;
  return server_order_ && format->BytesPerPixel == 4 && format->Rmask == masks_[0] &&
         format->Gmask == masks_[1] && format->Bmask == masks_[2];
}

bool X11Picture::put(const SDL_Surface& surface, const SDL_Rect* rects, int count) {
  if (!gc_ || !fits(surface)) return false;
  xcb_connection_t* c = xcb(connection_);
  // Read before anything is queued: large images can make xcb write, and so read, inside the loop,
  // and send() must report that too.
  read_before_ = xcb_total_read(c);
  const auto* pixels = static_cast<const uint8_t*>(surface.pixels);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    const uint64_t row_bytes = uint64_t(r.w) * 4;
    // Keeps the division below from a zero row_bytes and its result at 1 or more, so that the loop
    // over top moves on.
    if (r.w <= 0 || r.h <= 0 || row_bytes + kImageHeaderBytes > max_request_bytes_) continue;
    // With a limit of 262144 bytes, a rectangle 1600 wide has rows of 6400 bytes and 40 fit a
    // request, so 1200 rows take 30 requests.
    const int rows_a_request = static_cast<int>((max_request_bytes_ - kImageHeaderBytes) / row_bytes);
    for (int top = 0; top < r.h; top += rows_a_request) {
      const int rows = std::min(rows_a_request, r.h - top);
      rows_.resize(row_bytes * static_cast<uint64_t>(rows));
      for (int k = 0; k < rows; ++k) {
        // Rows are copied one at a time because the surface's pitch can be longer than the
        // rectangle's row.
        std::memcpy(rows_.data() + row_bytes * static_cast<uint64_t>(k),
                    pixels + (r.y + top + k) * surface.pitch + r.x * 4, row_bytes);
      }
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(r.w),
                    static_cast<uint16_t>(rows), static_cast<int16_t>(r.x), static_cast<int16_t>(r.y + top), 0,
                    depth_, static_cast<uint32_t>(rows_.size()), rows_.data());
    }
  }
  return true;
}

bool X11Picture::send() {
  if (!connection_) return false;
  xcb_connection_t* c = xcb(connection_);
  xcb_flush(c);
  // Means something only after a put() that returned true; a refused one leaves the older count in
  // read_before_.
  return xcb_total_read(c) != read_before_;
}

#else

void X11Picture::attach(SDL_Window*) {}
void X11Picture::detach() {}
bool X11Picture::fits(const SDL_Surface&) const {
  return false;
}
bool X11Picture::put(const SDL_Surface&, const SDL_Rect*, int) {
  return false;
}
bool X11Picture::send() {
  return false;
}

#endif

}  // namespace host
