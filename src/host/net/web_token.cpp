/*
 * Loads the token from a file and strips one line ending; each refusal returns nullopt and writes
 * its reason through why, which must not be null.
 */
#include "host/net/web_token.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {

std::optional<std::string> read_token_file(const std::string& path, std::string* why) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *why = "--web-token-file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string token = text.str();
  // LF goes before CR, so "abc\r\n" gives "abc"; "abc\n\n" keeps one newline, which counts toward
  // the length.
  if (token.ends_with('\n')) token.pop_back();
  if (token.ends_with('\r')) token.pop_back();
  if (token.size() < kMinTokenBytes) {
    *why =
        "--web-token-file " + path + ": the token is " + (token.empty() ? "empty" : "shorter than 16 bytes");
    return std::nullopt;
  }
  return token;
}

}  // namespace host
