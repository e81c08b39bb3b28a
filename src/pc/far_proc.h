#pragma once

namespace pc {

// A far code address: what an interrupt vector or the termination chain holds.
struct FarProc {
  void (*code)(void* data) = nullptr;
  void* data = nullptr;

  explicit operator bool() const { return code != nullptr; }
  void operator()() const { code(data); }
  bool operator==(const FarProc&) const = default;
};

}  // namespace pc
