// The window end to end: a real window under Xvfb, keys typed with xdotool, its picture
// taken with ImageMagick, checked pixel by pixel against the palette.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "screen/framebuffer.h"
#include "screen/palette.h"

namespace {

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A binary PPM (P6, maxval 255) as ImageMagick writes it.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  screen::Rgb at(int x, int y) const {
    const size_t i = 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    return {static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2])};
  }
};

Picture read_ppm(const std::string& path) {
  Picture p;
  std::istringstream in(read_file(path));
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  p.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (p.rgb.size() < 3u * static_cast<size_t>(p.width * p.height)) return {};
  return p;
}

TEST(WindowEndToEnd, KeysTypedIntoTheWindowArriveAndItsPictureShowsThePaletteAtScaleOneAndTwo) {
  for (const char* tool : {"xvfb-run", "xdotool", "import", "convert"}) {
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  char dir[] = "/tmp/mpconsole-window-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = dir;
  const std::string command = "xvfb-run -a -s '-screen 0 1700x1300x24 -noreset' bash '" WINDOW_SCRIPT
                              "' '" WINDOW_FIXTURE "' '" +
                              out + "' >'" + out + "/script.txt' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << read_file(out + "/script.txt") << read_file(out + "/stderr.txt") << read_file(out + "/stdout.txt");

  // a, A, F1, Up, Alt+Q, Ctrl+B, Enter, F12 as BIOS codes; Escape ended it with code 0.
  EXPECT_EQ(read_file(out + "/stdout.txt"),
            "ready\ncode 97\ncode 65\ncode 0\ncode 59\ncode 0\ncode 72\ncode 0\ncode 16\ncode 2\ncode 13\n"
            "code 0\ncode 134\nexit 0\n");

  const Picture shot = read_ppm(out + "/shot.ppm");
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);
  const auto& palette = screen::default_palette();
  struct Expect {
    int x, y, colour;
  };
  const Expect expected[] = {
      {0, 0, 15},     {799, 599, 15}, {400, 0, 15},   {0, 300, 15},   {1, 1, 0},       // frame
      {100, 100, 64}, {199, 149, 64}, {150, 125, 64}, {200, 100, 14}, {299, 149, 14},  // bars
      {350, 125, 6},  {99, 100, 0},   {150, 150, 0},  {400, 125, 0},  {100, 200, 3},
      {107, 207, 3},  {115, 207, 3},  {116, 200, 0},                                  // two blocks
      {100, 400, 4},  {109, 409, 4},  {110, 400, 0},  {140, 405, 2},  {325, 405, 4},  // key marks
      {345, 405, 0},
  };
  // At scale 1, and after the window grew to twice the size, each pixel as a 2 x 2 block.
  const Picture twice = read_ppm(out + "/shot2.ppm");
  ASSERT_EQ(twice.width, 1600);
  ASSERT_EQ(twice.height, 1200);
  for (const Expect& e : expected) {
    for (const auto& [picture, x, y] : {std::tuple{&shot, e.x, e.y}, std::tuple{&twice, 2 * e.x, 2 * e.y},
                                        std::tuple{&twice, 2 * e.x + 1, 2 * e.y + 1}}) {
      const screen::Rgb got = picture->at(x, y);
      EXPECT_EQ(got, palette[static_cast<size_t>(e.colour)])
          << "(" << x << "," << y << ") of the " << picture->width << " x " << picture->height
          << " picture is " << int{got.r} << "," << int{got.g} << "," << int{got.b} << ", not colour "
          << e.colour;
    }
  }
  std::system(("rm -rf '" + out + "'").c_str());
}

}  // namespace
