#pragma once
#include <bitset>
#include <cstdint>

#include "link/byte_string.h"

namespace state {

// A set of 8-bit character codes.
using CharSet = std::bitset<256>;

// The program's globals, shared by the main program's procedures and the panels. One object
// per program, so that each test can make a fresh one.
struct Globals {
  uint8_t ComPortIndex = 0;
  uint8_t ScanEnabled = 0;
  CharSet ValidKeys;
  CharSet DigitKeys;
  mp::link::ByteString CommandBuffer;
  mp::link::ByteString CommandPart;
  mp::link::ByteString ReplyBuffer;
  mp::link::ByteString MeterCode;
  uint8_t MeterRawValue = 0;
  int16_t MeterBarEnd = 0;
  // Set once a status update came whole: only then does ReplyBuffer hold a VFO-B record.
  uint8_t StatusUpdateStored = 0;
  int32_t WorkValue1 = 0, WorkValue2 = 0, WorkValue3 = 0, WorkValue4 = 0, WorkValue5 = 0, WorkValue6 = 0;
  // The version of the link notice last drawn in the bottom strip.
  uint64_t NoticeVersionShown = 0;
};

}  // namespace state
