/*
 * Finds an embedded file by its exact path and pairs it with a content type chosen by suffix. The
 * result holds views of the embedded data, not copies.
 */
#include "page/files.h"

#include <array>
#include <utility>

namespace page {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kContentTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
}};

std::string_view content_type(std::string_view path) {
  for (const auto& [suffix, type] : kContentTypes) {
    // The match is case-sensitive, so "a.PNG" falls through to the generic binary type.
    if (path.ends_with(suffix)) return type;
  }
  return "application/octet-stream";
}

}  // namespace

std::optional<File> find_file(std::string_view path) {
  // Replaced before the search, so the content type also comes from ".html".
  if (path.empty()) path = "index.html";
  for (const EmbeddedFile& file : embedded_files()) {
    if (file.path == path) return File{content_type(path), file.body};
  }
  return std::nullopt;
}

}  // namespace page
