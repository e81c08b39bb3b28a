#pragma once
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the end-to-end tests need of the host: child processes they start and end by pid, a
// screenshot read back as RGB, the sound file of SDL's disk audio driver.
namespace e2e {

// Found on PATH.
bool HaveProgram(const std::string& name);

struct Spawned {
  pid_t pid = -1;
  int stdout_fd = -1;  // read end, when asked for
};

struct SpawnOptions {
  std::vector<std::string> set_env;    // "NAME=value"
  std::vector<std::string> unset_env;  // "NAME"
  std::optional<std::string> stdin_text;
  bool capture_stdout = false;
  std::optional<std::string> stderr_file;
  int pass_fd = -1;  // kept open in the child (Xvfb's -displayfd)
};
Spawned Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

struct Finished {
  int exit_code = -1;
  std::string out;
};
// Runs to its end, standard output collected.
Finished Run(const std::vector<std::string>& argv, const SpawnOptions& options = {});
// SIGTERM, then waits until it has gone (SIGKILL after 5 s).
void Stop(pid_t pid);
// The exit code once it has ended, within the time limit.
std::optional<int> WaitExit(pid_t pid, int limit_ms);

// Polls the condition every 100 ms until it holds or the limit passes.
bool Eventually(const std::function<bool()>& condition, int limit_ms);

std::string ReadFile(const std::string& path);

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<uint8_t, 3> at(int x, int y) const;
};
// A binary PPM (P6), as ImageMagick writes it.
std::optional<Image> ReadPpm(const std::string& path);

// The cells of `text` at (x, y) show its glyphs in palette colour `colour`, the rest of the cells
// in `background`; the why of a failure in `why`.
bool ShowsText(const Image& image, int x, int y, const std::string& text, int colour, int background,
               std::string* why = nullptr);

// Sends the window the close request of its close button.
bool RequestWindowClose(const std::string& display, const std::string& window);
// Destroys the window from another client, as no window manager would.
bool DestroyWindow(const std::string& display, const std::string& window);

// The dominant frequency of the sounding parts of 16-bit mono samples (a square wave), in Hz.
std::optional<double> SquareWaveHz(const std::string& raw_samples, int sample_rate);

}  // namespace e2e
