#include "web/picture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using screen::kScreenHeight;
using screen::kScreenWidth;

TEST(WebPicture, ChangesBetweenTwoCopiesBringTheOlderToTheNewer) {
  screen::Framebuffer fb;
  for (int x = 0; x < kScreenWidth; ++x) fb.set(x, 10, static_cast<uint8_t>(x));
  const web::Frame first = web::copy_frame(fb, nullptr);

  // Changes of every shape: a lone pixel, two close together (one span), two far apart
  // (two spans), both row ends, a whole row, and a write that leaves a pixel as it was.
  fb.set(5, 0, 7);
  fb.set(100, 1, 3);
  fb.set(103, 1, 4);
  fb.set(200, 2, 9);
  fb.set(400, 2, 9);
  fb.set(0, 599, 1);
  fb.set(799, 599, 2);
  fb.fill_span(0, 799, 300, 42);
  fb.set(3, 10, 3);
  const web::Frame second = web::copy_frame(fb, &first);

  std::vector<uint8_t> seen = first.pixels();
  ASSERT_TRUE(web::apply_picture(web::changed_picture(first, second), seen));
  EXPECT_EQ(seen, second.pixels());

  // A third copy from the second: the viewer that has the first is brought up in one message.
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i)
    fb.set(static_cast<int>(random() % kScreenWidth), static_cast<int>(random() % kScreenHeight),
           static_cast<uint8_t>(random()));
  const web::Frame third = web::copy_frame(fb, &second);
  seen = first.pixels();
  ASSERT_TRUE(web::apply_picture(web::changed_picture(first, third), seen));
  EXPECT_EQ(seen, third.pixels());

  std::vector<uint8_t> whole(first.pixels().size(), 0xEE);
  ASSERT_TRUE(web::apply_picture(web::whole_picture(third), whole));
  EXPECT_EQ(whole, third.pixels());
}

TEST(WebPicture, SpansAreLittleEndianAndCloseRunsShareOne) {
  screen::Framebuffer fb;
  const web::Frame before = web::copy_frame(fb, nullptr);
  fb.set(300, 513, 5);
  fb.set(303, 513, 6);  // two unchanged pixels between: cheaper inside the span
  fb.set(700, 513, 8);
  const web::Frame after = web::copy_frame(fb, &before);
  const std::string expected =
      std::string("\x01", 1) +
      std::string("\x01\x02\x2C\x01\x04\x00\x05\x00\x00\x06", 10) +  // y 513, x 300, n 4
      std::string("\x01\x02\xBC\x02\x01\x00\x08", 7);                // y 513, x 700, n 1
  EXPECT_EQ(web::changed_picture(before, after), expected);
  EXPECT_EQ(web::changed_picture(after, after), "\x01");
}

TEST(WebPicture, MalformedMessagesAreRefused) {
  std::vector<uint8_t> pixels(kScreenWidth * kScreenHeight);
  const std::string cases[] = {
      "",
      std::string("\x02", 1),
      std::string("\x01\x00\x00\x00", 4),                      // a short head
      std::string("\x01\x58\x02\x00\x00\x01\x00\x07", 8),      // y 600
      std::string("\x01\x00\x00\x1F\x03\x02\x00\x07\x07", 9),  // x 799 + 2 past the row
      std::string("\x01\x00\x00\x00\x00\x05\x00\x07", 8),      // fewer pixels than n
  };
  for (const std::string& c : cases) EXPECT_FALSE(web::apply_picture(c, pixels)) << testing::PrintToString(c);
}

}  // namespace
