#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/clock.h"
#include "pc/io_bus.h"
#include "pc/serial_line.h"

namespace pc {

// An 8250 bound to a host line. Divisor and LCR become the line's speed and framing, MCR's
// DTR and RTS its modem lines; OUT2 and IER gate the interrupt. A received byte is latched
// into RBR only when RBR is empty, so no byte is lost while the program keeps up. THRE clears
// on a THR write and sets again when the byte moves on to the shift register, one character
// time later for back-to-back bytes, as on the chip.
class Uart8250 final : public IoDevice {
 public:
  enum Register : uint16_t { RBR_THR_DLL = 0, IER_DLM = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCR = 7 };
  static constexpr uint8_t kLsrDataReady = 0x01;
  static constexpr uint8_t kLsrThre = 0x20;
  static constexpr uint8_t kLsrTemt = 0x40;
  static constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;

  // Drives the interrupt request line the UART's owner wired it to.
  using InterruptLine = std::function<void(bool high)>;

  Uart8250(Clock& clock, SerialLine& line, InterruptLine interrupt_line);

  uint8_t read(uint16_t offset) override;
  void write(uint16_t offset, uint8_t value) override;

  // Brings the model up to the clock: moves a held THR byte on, latches a received byte.
  void update();
  // When the transmitter next changes state: a held byte moves on (THRE), or the last one has
  // left (TEMT) while the program watches for it; kNever when idle.
  uint64_t next_event_us() const;

  LineSettings settings() const;

 private:
  void advance_transmitter();
  void latch_received();
  void update_irq();
  void apply_line();

  Clock& clock_;
  SerialLine& line_;
  InterruptLine interrupt_line_;

  uint16_t divisor_ = 0;
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
  uint8_t rbr_ = 0;
  bool data_ready_ = false;
  std::optional<uint8_t> thr_;     // a byte waiting for the shift register
  uint64_t shift_busy_until_us_ = 0;
  bool temt_watched_ = false;      // the last LSR read found THR empty but the shift register busy
  bool thre_interrupt_ = false;    // cleared by an IIR read that reports it, or a THR write
  bool driving_irq_ = false;       // OUT2 was set at the last update of the line
  bool unflushed_ = false;         // bytes went to the line since the transmitter last went quiet
};

}  // namespace pc
