#include "pc/uart8250.h"

#include <utility>

namespace pc {

namespace {
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kIerReceive = 0x01, kIerTransmit = 0x02;
constexpr uint8_t kIirNone = 0x01, kIirTransmit = 0x02, kIirReceive = 0x04;
constexpr Parity kParityByLcr[8] = {Parity::None, Parity::Odd,  Parity::None, Parity::Even,
                                    Parity::None, Parity::Mark, Parity::None, Parity::Space};
}  // namespace

Uart8250::Uart8250(Clock& clock, SerialLine& line, InterruptLine interrupt_line)
    : clock_(clock), line_(line), interrupt_line_(std::move(interrupt_line)) {}

LineSettings Uart8250::settings() const {
  LineSettings s;
  s.baud = divisor_ == 0 ? 0 : 115200u / divisor_;
  s.data_bits = static_cast<uint8_t>(5 + (lcr_ & 0x03));
  s.parity = kParityByLcr[(lcr_ >> 3) & 0x07];
  s.stop_bits = (lcr_ & 0x04) ? 2 : 1;
  return s;
}

void Uart8250::advance_transmitter() {
  if (thr_ && clock_.reached(shift_busy_until_us_)) {
    // The held byte moves into the shift register; THR is empty again.
    const uint64_t start = shift_busy_until_us_;
    line_.transmit(*thr_);
    unflushed_ = true;
    thr_.reset();
    shift_busy_until_us_ = start + settings().char_time_us();
    thre_interrupt_ = true;
  }
}

void Uart8250::latch_received() {
  if (data_ready_ || !line_.is_open()) return;
  if (std::optional<uint8_t> byte = line_.receive()) {
    rbr_ = *byte;
    data_ready_ = true;
  }
}

void Uart8250::update_irq() {
  // OUT2 enables the port's driver on the interrupt line. With it clear the UART leaves the
  // line alone, as on a PC, so that another port on the same IRQ can use it.
  const bool out2 = (mcr_ & kMcrOut2) != 0;
  if (!out2 && !driving_irq_) return;
  const bool request = ((ier_ & kIerReceive) && data_ready_) || ((ier_ & kIerTransmit) && thre_interrupt_);
  interrupt_line_(out2 && request);
  driving_irq_ = out2;
}

void Uart8250::update() {
  advance_transmitter();
  // The transmitter has gone quiet: the line need hold nothing back any longer. An idle
  // transmitter does not read the clock.
  if (unflushed_ && !thr_ && clock_.reached(shift_busy_until_us_)) {
    unflushed_ = false;
    line_.flush();
  }
  latch_received();
  update_irq();
}

uint64_t Uart8250::next_event_us() const {
  // Either when the shift register frees. The empty moment wakes only a program that polls for
  // it: one that waits for the reply instead is spared a wake at every command's end.
  const bool temt_due = temt_watched_ && !clock_.reached(shift_busy_until_us_);
  return thr_ || temt_due ? shift_busy_until_us_ : kNever;
}

uint8_t Uart8250::read(uint16_t offset) {
  advance_transmitter();
  latch_received();
  uint8_t value = 0;
  switch (offset) {
    case RBR_THR_DLL:
      if (lcr_ & kLcrDlab) {
        value = static_cast<uint8_t>(divisor_ & 0xFF);
      } else {
        value = rbr_;
        data_ready_ = false;
      }
      break;
    case IER_DLM:
      value = (lcr_ & kLcrDlab) ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
      break;
    case IIR:
      if ((ier_ & kIerReceive) && data_ready_) {
        value = kIirReceive;
      } else if ((ier_ & kIerTransmit) && thre_interrupt_) {
        value = kIirTransmit;
        thre_interrupt_ = false;  // reading IIR that reports it clears it
      } else {
        value = kIirNone;
      }
      break;
    case LCR: value = lcr_; break;
    case MCR: value = mcr_; break;
    case LSR: {
      const bool thre = !thr_;
      const bool temt = thre && clock_.reached(shift_busy_until_us_);
      temt_watched_ = thre && !temt;
      value = static_cast<uint8_t>((data_ready_ ? kLsrDataReady : 0) | (thre ? kLsrThre : 0) | (temt ? kLsrTemt : 0));
      break;
    }
    case MSR: value = 0; break;  // no modem inputs are modelled: no CTS, DSR or carrier, no changes
    default: value = scr_; break;
  }
  update_irq();
  return value;
}

void Uart8250::write(uint16_t offset, uint8_t value) {
  advance_transmitter();
  switch (offset) {
    case RBR_THR_DLL:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        apply_line();
      } else {
        const uint64_t now = clock_.now_us();
        thre_interrupt_ = false;
        temt_watched_ = false;
        if (!thr_ && now >= shift_busy_until_us_) {
          // Shift register idle: the byte goes straight on, THR is empty again at once.
          line_.transmit(value);
          unflushed_ = true;
          shift_busy_until_us_ = now + settings().char_time_us();
          thre_interrupt_ = true;
        } else {
          thr_ = value;  // a byte still held is overwritten, as on the chip
        }
      }
      break;
    case IER_DLM:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        apply_line();
      } else {
        ier_ = static_cast<uint8_t>(value & 0x0F);
      }
      break;
    case LCR:
      lcr_ = value;
      apply_line();
      break;
    case MCR: {
      mcr_ = static_cast<uint8_t>(value & 0x1F);
      const bool dtr = mcr_ & kMcrDtr, rts = mcr_ & kMcrRts;
      if (mcr_ & (kMcrDtr | kMcrRts | kMcrOut2)) {
        if (!line_.is_open()) {
          line_.open(settings(), dtr, rts);
        } else {
          line_.set_modem_lines(dtr, rts);
        }
      } else if (line_.is_open()) {
        line_.set_modem_lines(false, false);
        line_.close();
      }
      break;
    }
    case SCR: scr_ = value; break;
    default: break;  // IIR, LSR and MSR are read-only
  }
  update_irq();
}

void Uart8250::apply_line() {
  // Only whole settings reach the line: none while the divisor latch is being loaded.
  if (line_.is_open() && !(lcr_ & kLcrDlab) && divisor_ != 0) line_.configure(settings());
}

}  // namespace pc
