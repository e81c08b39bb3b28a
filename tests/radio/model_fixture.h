#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "radio/ft1000mp_model.h"

// A model with no latency and no pacing unless a test sets them, driven by explicit times.
struct ModelFixture : ::testing::Test {
  radio::Ft1000mpModel model{7};
  std::vector<radio::LogEvent> log;

  ModelFixture() {
    model.set_timing(radio::Timing::instant());
    model.state().s_meter_jitter = 0;
    model.set_log([this](const radio::LogEvent& e) { log.push_back(e); });
  }

  void send(std::initializer_list<uint8_t> bytes, uint64_t at_us = 0) {
    for (uint8_t b : bytes) model.on_byte(b, at_us);
  }
  // Every byte due by then.
  std::vector<uint8_t> take(uint64_t until_us = 0) {
    std::vector<uint8_t> out;
    while (auto b = model.take_output(until_us)) out.push_back(*b);
    return out;
  }
  std::vector<uint8_t> exchange(std::initializer_list<uint8_t> bytes, uint64_t at_us = 0) {
    send(bytes, at_us);
    return take(at_us);
  }
};

// A case's name as a test name: letters and digits, the rest '_'.
inline std::string test_name(const char* text) {
  std::string name;
  for (; *text; ++text) name += std::isalnum(static_cast<unsigned char>(*text)) ? *text : '_';
  return name;
}

inline std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
