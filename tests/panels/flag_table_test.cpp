/*
 * Checks the table of status flag labels as plain data, without drawing anything. Each entry is
 * reduced to a "byte.bit" name, and the tests compare these names with lists written out by hand
 * for the drawing order, the screen places and the bits without a label. A label that is added or
 * moved therefore needs the matching list changed too.
 */
#include "panels/flag_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using panels::StatusFlagTable;

// The mask must have exactly one bit set, since the loop stops only on an equal power of two. Byte
// 5 with mask 0x10 gives "5.4".
std::string ByteBit(const panels::StatusFlagLabel& f) {
  int bit = 0;
  while ((1 << bit) != f.mask) ++bit;
  return std::to_string(f.byte) + "." + std::to_string(bit);
}

TEST(StatusFlagTable, DrawingOrderIsByBytePairThenBit) {
  // Bytes pair up as 1 and 4, 2 and 5, 3 and 6, and within a bit the lower byte comes first. Bits
  // without a label are skipped, so 1.3 follows 1.2 directly.
  const char* listed[] = {"1.0", "4.0", "1.1", "4.1", "1.2", "1.3", "1.4", "4.4", "1.5", "4.5", "1.6",
                          "4.6", "1.7", "4.7", "2.0", "5.0", "2.1", "2.2", "2.3", "5.3", "2.4", "5.4",
                          "2.5", "5.5", "2.6", "5.6", "2.7", "5.7", "3.0", "6.0", "3.1", "6.1", "3.2",
                          "6.2", "3.3", "3.4", "3.5", "6.5", "3.6", "6.6", "3.7", "6.7"};
  for (int i = 0; i < panels::kStatusFlagCount; ++i) {
    EXPECT_EQ(ByteBit(StatusFlagTable[panels::StatusFlagDrawingOrder[i]]), listed[i]) << "step " << i;
  }
}

// Two columns of 21 places, one label each, in this top-to-bottom order (byte.bit).
TEST(StatusFlagTable, EveryPlaceHoldsExactlyOneLabelThatFitsItsColumn) {
  const std::map<int, std::vector<std::string>> columns = {
      {255, {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "2.0", "6.2", "2.2",
             "3.4", "2.4", "2.5", "2.6", "2.7", "3.0", "3.1", "3.2", "3.3", "3.5"}},
      {480, {"4.0", "4.1", "5.4", "5.5", "4.4", "4.5", "4.6", "4.7", "5.0", "2.1", "2.3",
             "5.3", "3.6", "6.7", "5.6", "5.7", "6.0", "6.1", "6.5", "6.6", "3.7"}},
  };
  std::map<std::pair<int, int>, std::string> at;
  for (const auto& f : StatusFlagTable) {
    // emplace refuses a key that is already there, which exposes two labels at one place.
    EXPECT_TRUE(at.emplace(std::pair{f.x, f.y}, ByteBit(f)).second) << f.label << " shares its place";
    // Characters are 8 pixels wide, so the left column takes 27 of them: 255 + 8 * 27 - 1 = 470.
    const int right_end = f.x + 8 * static_cast<int>(f.label.size()) - 1;
    EXPECT_LE(right_end, f.x == 255 ? 470 : 783) << f.label;
  }
  for (const auto& [x, ids] : columns) {
    // Rows run from y 310 to 510 in steps of 10. A place without a label yields an empty string
    // and fails the comparison.
    for (int row = 0; row < 21; ++row) EXPECT_EQ(at[std::pair(x, 310 + 10 * row)], ids[row]) << x << " row " << row;
  }
}

TEST(StatusFlagTable, OnlyTheSixUnshownBitsHaveNoLabel) {
  std::set<std::string> labelled;
  for (const auto& f : StatusFlagTable) labelled.insert(ByteBit(f));
  std::set<std::string> missing;
  for (int byte = 1; byte <= 6; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      const std::string id = std::to_string(byte) + "." + std::to_string(bit);
      if (!labelled.count(id)) missing.insert(id);
    }
  }
  // 48 bits less these six leave the 42 labels of the two columns.
  EXPECT_EQ(missing, (std::set<std::string>{"4.2", "4.3", "5.1", "5.2", "6.3", "6.4"}));
}

}  // namespace
