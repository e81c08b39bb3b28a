#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "pc/virtual_clock.h"
#include "link/cat_exchange.h"
#include "link/serial_driver.h"
#include "pc/com_ports.h"
#include "pc/machine.h"
#include "support/script_line.h"

// A virtual PC with a UART on each of COM1 to COM6 at the usual addresses, each with a
// scripted far end, and the link's driver and CAT exchange on top.
struct LinkRig {
  static constexpr uint64_t kCharUs = 2292;  // 11 bits at 4800 baud

  pc::VirtualClock clock;
  std::array<std::unique_ptr<ScriptLine>, pc::kComPorts> lines;
  pc::Machine machine{clock};
  mp::link::Notices notices;
  mp::link::SerialDriver driver{machine};
  mp::link::CatExchange cat{machine, driver, notices};

  LinkRig() {
    for (int i = 0; i < pc::kComPorts; ++i) {
      lines[static_cast<size_t>(i)] = std::make_unique<ScriptLine>(clock);
      machine.install_uart(i, pc::kComBaseAddresses[static_cast<size_t>(i)], *lines[static_cast<size_t>(i)]);
    }
  }

  ScriptLine& com1() { return *lines[0]; }

  // The console's own opening: the chosen port at 4800 baud, no parity, 8 data bits, 2 stop bits.
  void OpenCom1() {
    driver.SerialInit();
    driver.SerialOpen(0, 6, 4, 3, 1);
  }

  // Bytes that have arrived by now, taken in by the next waiting point.
  void Deliver(const std::vector<uint8_t>& bytes) {
    com1().arrive_at(clock.now_us(), bytes);
    machine.check_point();
  }

  std::vector<uint8_t> ReadAll() {
    std::vector<uint8_t> out;
    while (driver.SerialDataReady()) out.push_back(driver.SerialReadByte());
    return out;
  }

  static std::vector<uint8_t> ToBytes(const mp::link::ByteString& s) {
    std::vector<uint8_t> out;
    for (int i = 1; i <= s.length(); ++i) out.push_back(s[i]);
    return out;
  }
};

struct LinkFixture : ::testing::Test, LinkRig {};
