#pragma once
#include <cstdint>
#include <optional>

// The simulator keeps its own model of the radio, with its own tables of commands, records,
// meters and flags, apart from src/cat on purpose: it is the independent oracle the tests hold
// the console against, so a mistake in cat shows as a disagreement instead of being shared.
// Nothing here includes cat; the tests that compare the two tables stay.

namespace radio {

// The simulated FT-1000MP, driven by time: bytes arrive at given moments, reply bytes leave
// when they are due. The same model runs behind mpsim's pseudo-terminal, behind the console's
// built-in port and in tests. (Interface agreed between the line that carries it and the
// model; the model's state, settings and faults are declared next to it.)
class RadioPort {
 public:
  virtual ~RadioPort() = default;
  // A byte has fully arrived from the line at now_us.
  virtual void on_byte(uint8_t byte, uint64_t now_us) = 0;
  // The next reply byte whose time has come by now_us, if any.
  virtual std::optional<uint8_t> take_output(uint64_t now_us) = 0;
  // When the next reply byte is due; UINT64_MAX when nothing is queued.
  virtual uint64_t next_output_us() const = 0;
};

}  // namespace radio
