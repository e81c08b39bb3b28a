/*
 * Turns a screen of palette indices into run-length text and back, and checks a frame against a
 * stored picture. The comparison decodes the reference, counts the differing pixels and keeps the
 * place of the first one for its message; only then is the frame written out in colour. In update
 * mode it encodes the frame over the reference and compares nothing.
 */
#include "picture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "screen/palette.h"

namespace picture {

constexpr size_t kPixels = static_cast<size_t>(screen::kScreenWidth) * screen::kScreenHeight;

// Pixels 0, 0, 0, 15 give the runs "0*3 15*1". The line break after every twelfth run is for
// readers only: decode skips white space of either kind.
std::string encode(const std::vector<uint8_t>& pixels) {
  std::ostringstream out;
  out << screen::kScreenWidth << ' ' << screen::kScreenHeight << '\n';
  int on_line = 0;
  for (size_t i = 0; i < pixels.size();) {
    size_t j = i;
    while (j < pixels.size() && pixels[j] == pixels[i]) ++j;
    // int{} makes the stream print the index as a number; a bare uint8_t would go out as a
    // character.
    out << int{pixels[i]} << '*' << (j - i) << (++on_line % 12 == 0 ? '\n' : ' ');
    i = j;
  }
  out << '\n';
  return out.str();
}

std::optional<std::vector<uint8_t>> decode(const std::string& text) {
  std::istringstream in(text);
  int w = 0, h = 0;
  if (!(in >> w >> h) || w != screen::kScreenWidth || h != screen::kScreenHeight) return std::nullopt;
  std::vector<uint8_t> pixels;
  pixels.reserve(kPixels);
  int index = 0;
  char star = 0;
  size_t count = 0;
  while (in >> index >> star >> count) {
    // Checked before the insert: with 479,999 pixels read, a run of 2 is refused.
    if (star != '*' || index < 0 || index > 255 || pixels.size() + count > kPixels) return std::nullopt;
    pixels.insert(pixels.end(), count, static_cast<uint8_t>(index));
  }
  // Reading stops at the first run that does not parse, so a text cut short shows up here as too
  // few pixels.
  if (pixels.size() != kPixels) return std::nullopt;
  return pixels;
}

void write_ppm(const std::string& path, const std::vector<uint8_t>& pixels) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << screen::kScreenWidth << ' ' << screen::kScreenHeight << "\n255\n";
  const auto& palette = screen::default_palette();
  for (uint8_t p : pixels) {
    const screen::Rgb c = palette[p];
    out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
  }
}

std::string compare_with_reference(const screen::Framebuffer& frame, const std::string& name) {
  const std::string reference = std::string(MP_TEST_DATA_DIR) + "/" + name + ".rle";
  const char* build = std::getenv("MP_BUILD_DIR");
  const std::string out_dir = build ? build : ".";
  const char* update = std::getenv("MP_UPDATE_PICTURES");
  if (update && std::string(update) == "1") {
    std::ofstream(reference) << encode(frame.pixels());
    write_ppm(out_dir + "/" + name + ".ppm", frame.pixels());  // to look at before committing
    return "";
  }
  // A missing file reads as empty text, which decode refuses at the size line, so it is reported
  // and not taken for a match.
  std::ifstream in(reference);
  std::stringstream text;
  text << in.rdbuf();
  const std::optional<std::vector<uint8_t>> expected = decode(text.str());
  if (!expected) return "no readable reference picture " + reference;

  size_t differ = 0, first = kPixels;
  for (size_t i = 0; i < kPixels; ++i) {
    if (frame.pixels()[i] != (*expected)[i]) {
      if (differ++ == 0) first = i;
    }
  }
  if (differ == 0) return "";
  const std::string actual = out_dir + "/" + name + ".actual.ppm";
  write_ppm(actual, frame.pixels());
  // Raster order back to a place: at width 800, index 16430 is x 430, y 20.
  const int x = static_cast<int>(first % screen::kScreenWidth),
            y = static_cast<int>(first / screen::kScreenWidth);
  std::ostringstream why;
  why << differ << " pixels differ from " << reference << ", the first at (" << x << ", " << y
      << "): " << int{frame.pixels()[first]} << " instead of " << int{(*expected)[first]} << "; see "
      << actual;
  return why.str();
}

}  // namespace picture
