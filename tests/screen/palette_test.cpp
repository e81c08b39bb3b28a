/*
 * Pins down the default palette in two ways: sample entries against exact values, and the order
 * within its grey ramp and colour wheels. The ramp runs from index 16 to 31, and nine wheels of 24
 * entries follow from 32 to 247.
 */
#include <gtest/gtest.h>

#include "screen/palette.h"

namespace {

using screen::Rgb;

TEST(Palette, KnownEntriesOfTheDefaultPalette) {
  struct Entry {
    int index;
    Rgb rgb;
  };
  const Entry known[] = {
      {0, {0, 0, 0}},         {1, {0, 0, 170}},       {6, {170, 85, 0}},     {7, {170, 170, 170}},
      {8, {85, 85, 85}},      {14, {255, 255, 85}},   {15, {255, 255, 255}}, {16, {0, 0, 0}},
      {20, {57, 57, 57}},     {31, {255, 255, 255}},  {32, {0, 0, 255}},     {36, {255, 0, 255}},
      {40, {255, 0, 0}},      {44, {255, 255, 0}},    {48, {0, 255, 0}},     {52, {0, 255, 255}},
      {64, {255, 125, 125}},  {80, {182, 182, 255}},  {104, {0, 0, 113}},    {128, {57, 57, 113}},
      {176, {0, 0, 65}},      {247, {45, 49, 65}},    {248, {0, 0, 0}},      {255, {0, 0, 0}},
  };
  const auto& palette = screen::default_palette();
  for (const Entry& e : known) {
    const Rgb got = palette[static_cast<size_t>(e.index)];
    EXPECT_EQ(got, e.rgb) << "index " << e.index << " is " << int{got.r} << "," << int{got.g} << "," << int{got.b};
  }
}

TEST(Palette, GreysRiseAndWheelsRepeatEveryTwentyFourEntries) {
  const auto& palette = screen::default_palette();
  // Starts at 17 because each entry is compared with the one before; entry 16, black, is the foot
  // of the ramp.
  for (size_t i = 17; i < 32; ++i) {
    EXPECT_EQ(palette[i].r, palette[i].g);
    EXPECT_EQ(palette[i].g, palette[i].b);
    EXPECT_GT(palette[i].r, palette[i - 1].r) << i;
  }
  // Each wheel starts at pure blue of its intensity and ends one step short of it.
  for (size_t wheel = 0; wheel < 9; ++wheel) {
    const Rgb first = palette[32 + 24 * wheel];
    // For wheel 8 this is 32 + 192 + 23 = 247, the index just before the black entry 248.
    const Rgb last = palette[32 + 24 * wheel + 23];
    EXPECT_EQ(first.r, first.g) << wheel;
    EXPECT_GT(first.b, first.r) << wheel;
    EXPECT_EQ(last.b, first.b) << wheel;
    EXPECT_GT(last.g, first.g) << wheel;
  }
}

}  // namespace
