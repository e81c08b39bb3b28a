/*
 * Starts child processes, waits for or ends them, and checks what they produced: pixels of a
 * screenshot, samples of a sound file. Run builds on Spawn and reads the child's output to its
 * end; whoever calls Spawn directly owns the returned pid and read end, and finishes with WaitExit
 * or Stop. Stop polls through Eventually. ReadPpm supplies the image that ShowsText compares with
 * text drawn in memory.
 */
#include "session.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "support/child_process.h"
#include "support/drawn_text.h"

namespace e2e {

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

Spawned Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
  if (options.stdin_text && pipe(in_pipe) != 0) return {};
  if (options.capture_stdout && pipe(out_pipe) != 0) return {};
  const int err = options.stderr_file ? open(options.stderr_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
  support::Launch launch;
  launch.argv = argv;
  launch.set_env = options.set_env;
  launch.unset_env = options.unset_env;
  launch.in = in_pipe[0];
  launch.out = options.capture_stdout ? out_pipe[1] : STDOUT_FILENO;
  launch.err = options.stderr_file ? err : STDERR_FILENO;
  launch.keep = options.pass_fd;
  const pid_t pid = support::start_child(launch);
  if (err >= 0) close(err);
  Spawned s{pid, -1};
  if (options.stdin_text) {
    // The child has its own copy of this end. Closing the writing end after the text is what gives
    // the child its end of file.
    close(in_pipe[0]);
    const std::string& text = *options.stdin_text;
    if (!text.empty() && write(in_pipe[1], text.data(), text.size()) < 0) s.pid = pid;
    close(in_pipe[1]);
  }
  if (options.capture_stdout) {
    // As long as this process held a writing end, the read loop in Run would not see end of file.
    close(out_pipe[1]);
    s.stdout_fd = out_pipe[0];
  }
  return s;
}

Finished Run(const std::vector<std::string>& argv, const SpawnOptions& options) {
  SpawnOptions o = options;
  o.capture_stdout = true;
  const Spawned s = Spawn(argv, o);
  Finished f;
  if (s.pid < 0) return f;
  char buf[4096];
  // Read to the end before waitpid: a child with more output than the pipe holds would block, and
  // the wait with it.
  for (ssize_t n; (n = read(s.stdout_fd, buf, sizeof buf)) > 0;) f.out.append(buf, static_cast<size_t>(n));
  close(s.stdout_fd);
  int status = 0;
  waitpid(s.pid, &status, 0);
  f.exit_code = support::exit_code_of(status);
  return f;
}

std::optional<int> WaitExit(pid_t pid, int limit_ms) {
  return support::wait_child(pid, std::chrono::milliseconds(limit_ms));
}

void Stop(pid_t pid) {
  // kill with 0 or a negative pid signals whole groups of processes, so the -1 of a failed Spawn
  // must end here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Our children are reaped; a process that left us (the tmux server) is watched until gone.
  auto gone = [pid] {
    // For a process that is not our child waitpid gives ECHILD; signal 0, which delivers nothing,
    // then tells whether it still exists.
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD && kill(pid, 0) != 0);
  };
  if (!Eventually(gone, 5000)) {
    kill(pid, SIGKILL);
    Eventually(gone, 5000);
  }
}

bool Eventually(const std::function<bool()>& condition, int limit_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    // Tested before the clock, so a limit of 0 still gives one try, and a last try follows the
    // final sleep.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::array<uint8_t, 3> Image::at(int x, int y) const {
  // Row by row, three bytes a pixel: in an image 10 wide, (2, 1) starts at byte 36. The caller
  // keeps x and y inside the image.
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::optional<Image> ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Image image;
  if (!(in >> magic >> image.width >> image.height >> maxval) || magic != "P6" || maxval != 255)
    return std::nullopt;
  // One whitespace byte parts the header from the pixels; left unread, it would shift the channels
  // by one.
  in.get();
  image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
  if (!in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()))) {
    return std::nullopt;
  }
  return image;
}

bool ShowsText(const Image& image, int x, int y, const std::string& text, int colour, int background,
               std::string* why) {
  const auto& palette = screen::default_palette();
  const int cells = static_cast<int>(text.size());
  const std::vector<uint8_t> want = DrawnStrip(cells, {{0, text, colour}}, background);
  for (size_t i = 0; i < want.size(); ++i) {
    const StripPixel p(x, y, cells, i);
    const screen::Rgb c = palette[want[i]];
    const std::array<uint8_t, 3> rgb{c.r, c.g, c.b};
    // A pixel past the right or bottom edge counts as different, tested before at() would read it.
    if (p.x >= image.width || p.y >= image.height || image.at(p.x, p.y) != rgb) {
      if (why)
        *why = "\"" + text + "\": pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") differs";
      return false;
    }
  }
  return true;
}

std::optional<double> SquareWaveHz(const std::string& raw, int sample_rate) {
  // Lengths of the runs of one sign; a square wave of f Hz has runs of rate / (2 f) samples.
  std::map<size_t, size_t> runs;
  int sign = 0;
  size_t length = 0;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    int16_t v = 0;
    std::memcpy(&v, raw.data() + i, 2);
    const int s = (v > 0) - (v < 0);
    if (s == sign) {
      ++length;
      continue;
    }
    // A run is counted when the next sign ends it, so the one still open at the end is left out,
    // as are runs of zeros.
    if (sign != 0) ++runs[length];
    sign = s;
    length = 1;
  }
  if (runs.empty()) return std::nullopt;
  const auto most =
      std::max_element(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.second < b.second; });
  // The commonest run is half a period: 24 samples at 48000 a second give 48000 / 48 = 1000 Hz. On
  // equal counts the shorter run wins, the map being ordered by length.
  return static_cast<double>(sample_rate) / (2.0 * static_cast<double>(most->first));
}

}  // namespace e2e
