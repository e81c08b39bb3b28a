#pragma once
#include <cctype>
#include <string_view>

namespace rigctl {

// Clients' names for modes, levels and VFOs are matched whatever their case.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace rigctl
