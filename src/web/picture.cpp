/*
 * Copies the framebuffer into frames of shared bands, encodes frames as binary span messages,
 * whole or as the difference between two copies, and decodes such messages into pixels. A copy
 * reuses the earlier copy's band pointers where no row changed, and the difference encoder
 * compares those pointers before it looks at pixels. Encoder and decoder must agree on the span
 * head's layout.
 */
#include "web/picture.h"

#include <cstring>

namespace web {

namespace {

constexpr int kW = screen::kScreenWidth, kH = screen::kScreenHeight;

// Only the low 16 bits are written, so a value must lie in 0..65535.
void put_u16(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// `row` points to the start of the row, not of the span: x is added here.
void put_span(std::string& out, int y, int x, const uint8_t* row, int n) {
  put_u16(out, y);
  put_u16(out, x);
  put_u16(out, n);
  out.append(reinterpret_cast<const char*>(row + x), static_cast<size_t>(n));
}

// The casts keep a byte above 0x7F from being sign-extended. The caller checks that both bytes
// exist.
int get_u16(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// Whether the eight pixels from x differ.
bool word_differs(const uint8_t* was, const uint8_t* now, int x) {
  uint64_t a = 0, b = 0;
  std::memcpy(&a, was + x, 8);
  std::memcpy(&b, now + x, 8);
  return a != b;
}

// The spans of one row where `now` differs from `was`. The pixels alike at either end are
// passed eight at a time: a row mostly changes in a short stretch.
void put_row_changes(std::string& out, int y, const uint8_t* was, const uint8_t* now) {
  // Steps of eight from either end then stay within the row, so word_differs never reads past it.
  static_assert(kW % 8 == 0);
  int x = 0, stop = kW;
  while (x < stop && !word_differs(was, now, x)) x += 8;
  while (stop > x && !word_differs(was, now, stop - 8)) stop -= 8;
  while (true) {
    while (x < stop && was[x] == now[x]) ++x;
    if (x >= stop) return;
    const int start = x;
    int end = x;  // one past the last differing pixel so far
    // Pixels 10 and 16 differing leave a gap of five, so one span covers 10..16 (n = 7). With 10
    // and 17 the gap is six: at x = 16, 16 - 11 + 1 reaches kSpanHead, and pixel 10 goes out
    // alone.
    while (x < stop) {
      if (was[x] != now[x]) {
        end = ++x;
      } else if (x - end + 1 >= static_cast<int>(kSpanHead)) {
        break;  // a gap as long as a span's head: a new span costs no more
      } else {
        ++x;
      }
    }
    put_span(out, y, start, now, end - start);
    x = end;
  }
}

}  // namespace

std::vector<uint8_t> Frame::pixels() const {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) out.insert(out.end(), row(y), row(y) + kW);
  return out;
}

Frame copy_frame(const screen::Framebuffer& frame, const Frame* previous) {
  Frame copy;
  copy.generation = frame.generation();
  copy.bands.reserve(kH / kBandRows);
  for (int top = 0; top < kH; top += kBandRows) {
    // Without an earlier copy every band counts as changed, so a null `previous` is not read
    // below.
    bool changed = !previous;
    for (int y = top; y < top + kBandRows && !changed; ++y) changed = frame.row_changed_since(y, previous->generation);
    if (!changed) {
      copy.bands.push_back(previous->bands[static_cast<size_t>(top / kBandRows)]);
      continue;
    }
    auto band = std::make_shared<Band>();
    // Takes eight rows in one go, which relies on the framebuffer holding its rows back to back.
    std::memcpy(band->data(), frame.row(top), sizeof(Band));
    copy.bands.push_back(std::move(band));
  }
  return copy;
}

std::string whole_picture(const Frame& frame) {
  std::string out(1, static_cast<char>(kPictureMessage));
  out.reserve(1 + kH * (kSpanHead + kW));
  for (int y = 0; y < kH; ++y) put_span(out, y, 0, frame.row(y), kW);
  return out;
}

std::string changed_picture(const Frame& from, const Frame& to) {
  std::string out(1, static_cast<char>(kPictureMessage));
  for (int top = 0; top < kH; top += kBandRows) {
    const size_t band = static_cast<size_t>(top / kBandRows);
    if (from.bands[band] == to.bands[band]) continue;  // the same band object: not written since
    for (int y = top; y < top + kBandRows; ++y) put_row_changes(out, y, from.row(y), to.row(y));
  }
  return out;
}

bool apply_picture(std::string_view message, std::vector<uint8_t>& pixels) {
  if (message.empty() || static_cast<uint8_t>(message[0]) != kPictureMessage) return false;
  size_t at = 1;
  while (at < message.size()) {
    if (message.size() - at < kSpanHead) return false;
    const int y = get_u16(message, at), x = get_u16(message, at + 2), n = get_u16(message, at + 4);
    at += kSpanHead;
    // The first two tests keep the write inside `pixels`, which must already have its full size;
    // the last keeps the read inside the message. The sum x + n is at most 131070, so it cannot
    // overflow.
    if (y >= kH || x + n > kW || message.size() - at < static_cast<size_t>(n)) return false;
    std::memcpy(pixels.data() + static_cast<size_t>(y) * kW + x, message.data() + at, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace web
