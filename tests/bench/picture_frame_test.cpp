/*
 * Checks how a PictureFrame takes picture messages: which changes it reports for a watched area,
 * that it keeps pixels between messages, and what it refuses. A small builder writes the message
 * bytes itself, and the tests pass its output, whole or damaged, to apply(). Each table case gets
 * a new frame, so none sees another's pixels.
 */
#include "picture_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A picture message of the given spans: y, x and the pixels from x on.
struct Span {
  int y, x;
  std::vector<uint8_t> pixels;
};

// The length in a span's head comes from its pixels, so a message with too few must be made by
// cutting the finished string.
std::string Message(const std::vector<Span>& spans) {
  std::string m(1, '\x01');
  auto u16 = [&m](int v) {
    m += static_cast<char>(v & 0xFF);
    m += static_cast<char>(v >> 8);
  };
  for (const Span& s : spans) {
    u16(s.y);
    u16(s.x);
    u16(static_cast<int>(s.pixels.size()));
    m.append(s.pixels.begin(), s.pixels.end());
  }
  return m;
}

// Columns 150 to 245 and rows 305 to 315, both ends included, as the cases below show.
constexpr Area kWatch = {150, 305, 245, 315};

TEST(PictureFrame, TellsAChangeOnlyInsideTheWatchedArea) {
  struct Case {
    const char* what;
    std::vector<Span> spans;
    bool changed;
  };
  // Ten pixels from column 140 end at 149, just outside; an eleventh reaches 150. The last case
  // relies on a new frame being all zeros.
  const Case cases[] = {
      {"a row above", {{304, 150, {7, 7}}}, false},
      {"a row below", {{316, 150, {7}}}, false},
      {"ending just left of it", {{310, 140, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}}}, false},
      {"reaching its first column", {{310, 140, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}}}, true},
      {"its last column", {{315, 245, {7}}}, true},
      {"just right of it", {{305, 246, {7, 7}}}, false},
      {"the second span of a message", {{0, 0, {7}}, {305, 200, {7}}}, true},
      {"the values it already has", {{310, 150, {0, 0, 0}}}, false},
  };
  for (const Case& c : cases) {
    PictureFrame frame(800, 600);
    const PictureFrame::Applied applied = frame.apply(Message(c.spans), kWatch);
    EXPECT_TRUE(applied.ok) << c.what;
    EXPECT_EQ(applied.changed_watch, c.changed) << c.what;
  }
}

TEST(PictureFrame, KeepsThePixelsSoARepeatIsNoChange) {
  PictureFrame frame(800, 600);
  const std::string message = Message({{310, 299, {3, 4}}, {599, 798, {5, 6}}});
  EXPECT_TRUE(frame.apply(message, kWatch).ok);
  // at() takes x first, whereas a Span starts with y.
  EXPECT_EQ(frame.at(299, 310), 3);
  EXPECT_EQ(frame.at(300, 310), 4);  // the little-endian x: 299 is 0x2B 0x01
  EXPECT_EQ(frame.at(799, 599), 6);
  // The first message touched only columns 299 and 300 of this row, right of the watched area, so
  // the bar is new there.
  const std::string bar = Message({{310, 200, {9}}});
  EXPECT_TRUE(frame.apply(bar, kWatch).changed_watch);
  EXPECT_FALSE(frame.apply(bar, kWatch).changed_watch);
}

TEST(PictureFrame, RefusesWhatIsNotAWholePictureMessage) {
  const std::string whole = Message({{1, 2, {1, 2, 3}}});
  // `whole` is 1 + 6 + 3 = 10 bytes; its first four are the kind byte and three bytes of the head.
  const std::string cases[] = {
      "",
      "\x02" + whole.substr(1),           // another message type
      whole.substr(0, whole.size() - 1),  // a pixel short
      whole.substr(0, 4),                 // half a span head
      Message({{600, 0, {1}}}),           // below the frame
      Message({{0, 799, {1, 2}}}),        // past its right edge
  };
  for (const std::string& m : cases) {
    PictureFrame frame(800, 600);
    EXPECT_FALSE(frame.apply(m, kWatch).ok) << testing::PrintToString(m);
  }
}

}  // namespace
