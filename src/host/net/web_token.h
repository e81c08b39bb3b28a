#pragma once
#include <optional>
#include <string>

namespace host {

// The shortest token the browser view takes: a guess must not be within reach.
inline constexpr size_t kMinTokenBytes = 16;

// The secret in the operator's token file, without a trailing newline; empty, with the reason
// in *why, when it cannot be read or is too short to guard the view.
std::optional<std::string> read_token_file(const std::string& path, std::string* why);

}  // namespace host
