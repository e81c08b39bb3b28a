#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace page {

// One file of the page as the server sends it.
struct File {
  std::string_view content_type;
  std::string_view body;
};

// The file served at "/" + `path` ("index.html" for "/"); empty for none.
std::optional<File> find_file(std::string_view path);

// What the build embedded, by path.
struct EmbeddedFile {
  std::string_view path;
  std::string_view body;
};
const std::vector<EmbeddedFile>& embedded_files();

}  // namespace page
