#pragma once
#include <cstdint>

#include "link/byte_string.h"

namespace mp::link {

// The frequency of the VFO record whose byte 0 stands at `first` of a reply: bytes 1 to 4,
// big-endian, signed, in steps of 0.625 Hz.
int32_t RecordFrequencySteps(const ByteString& reply, int first);

// What the radio's replies must look like, by the command they answer.

// How many bytes the radio answers this command with: 32 for the status update, 16 for the
// operating data, 5 for a meter reading, 6 for the status flags; 0 for a command it does not
// answer.
int16_t ReplyLength(const ByteString& command);
// True for the commands the radio answers.
bool AnswersCommand(const ByteString& command);
// A whole reply framed as the radio frames it: a meter reading is four equal bytes and F7.
// In the other replies only the bytes that follow can show a stray byte.
bool ReplyFramed(const ByteString& command, const ByteString& reply);
// Each VFO record of a reply holds a frequency the radio can tune (100 kHz to 30 MHz) and a
// mode it has; other replies have no range.
bool ReplyInRange(const ByteString& command, const ByteString& reply);

}  // namespace mp::link
