#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/bios_data_area.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/event_source.h"
#include "pc/io_bus.h"
#include "pc/pic8259.h"
#include "pc/run_ahead_clock.h"
#include "pc/termination_chain.h"
#include "pc/uart8250.h"

namespace pc {

// The small virtual PC the program runs on. Interrupts are delivered in the main flow at
// well-defined points: after every port access, at halt, delays and key checks. Its clock runs
// ahead of the world's over the transmitter's moments (see RunAheadClock); every other wait
// meets the world's time, after the lines have written what they hold.
class Machine {
 public:
  explicit Machine(Clock& clock);
  // Lines belong to their owners, who close them; the machine never touches them here.
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  RunAheadClock& clock() { return clock_; }
  IoBus& bus() { return bus_; }
  Cpu& cpu() { return cpu_; }
  Pic8259& pic() { return pic_; }
  BiosDataArea& bios() { return bios_; }
  TerminationChain& chain() { return chain_; }

  uint8_t inb(uint16_t port) { return bus_.inb(port); }
  void outb(uint16_t port, uint8_t value) { bus_.outb(port, value); }

  // Puts a UART on the bus at base..base+7 on its IRQ line and lists it in the BIOS data area
  // as COM(index + 1).
  Uart8250& install_uart(int index, uint16_t base, SerialLine& line);
  Uart8250* uart(int index) { return uarts_[index].get(); }

  void add_source(EventSource& source);
  void remove_source(EventSource& source);

  // Delivers the interrupts that are pending; true when a handler ran.
  bool service();
  // A waiting point that does not wait: polls every source, acts on a noted signal, delivers.
  // True when a handler ran.
  bool check_point();
  // Waits for the next interrupt, a host event or the deadline, without spinning. Returns
  // after at most one wait; callers loop on their own condition.
  void halt_until(uint64_t deadline_us);
  // The same, except that the serial lines' bytes do not end the wait, nor does their next
  // byte's time: they are taken in when it ends. Keys, window events and the transmitter do.
  void doze_until(uint64_t deadline_us);
  // Waits until the clock reaches the deadline, interrupts and host events served meanwhile.
  void sleep_until(uint64_t deadline_us);

  // Ends the program: runs the termination chain, then throws ProgramExit{code}.
  [[noreturn]] void exit(int code);

  // Async-signal-safe: notes an end signal; the next waiting point outside a held section
  // ends the program with exit code 128 + signal number.
  void note_signal(int signal_number) { pending_signal_.store(signal_number); }
  // Main flow: an end the program asks for from a waiting point (the window's close request),
  // carried out at the next waiting point outside a held section. The action ends the program.
  void request_end(std::function<void()> end) { requested_end_ = std::move(end); }

  // While a section is held (a command partly on the line), ends wait for its release.
  class EndsHeld {
   public:
    explicit EndsHeld(Machine& machine) : machine_(machine) { ++machine_.ends_held_; }
    ~EndsHeld() { --machine_.ends_held_; }
    EndsHeld(const EndsHeld&) = delete;
    EndsHeld& operator=(const EndsHeld&) = delete;

   private:
    Machine& machine_;
  };

 private:
  uint64_t next_event_us(bool lines_count) const;
  uint64_t next_transmitter_us() const;
  // Waits until the wake, or runs ahead to the transmitter's next moment.
  void wait_for(uint64_t deadline_us, uint64_t wake_us, bool lines_end_it);
  void poll_sources();
  void flush_lines();

  RunAheadClock clock_;
  IoBus bus_;
  Cpu cpu_;
  Pic8259 pic_;
  BiosDataArea bios_;
  TerminationChain chain_;
  std::unique_ptr<Uart8250> uarts_[6];
  std::vector<EventSource*> sources_;
  std::vector<SerialLine*> lines_;  // the serial lines among them
  void act_on_ends();

  std::atomic<int> pending_signal_{0};
  std::function<void()> requested_end_;
  int ends_held_ = 0;
  bool delivering_ = false;
};

}  // namespace pc
