#include "host/window/sdl_window.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "screen/graphics.h"
#include "screen/palette.h"
#include "support/child_process.h"
#include "support/exit_code.h"
#include "support/recording_console.h"
#include "x_client.h"

namespace {

struct SdlWindowTest : ::testing::Test {
  host::HostClock clock;
  pc::Machine machine{clock};
  RecordingConsole console;
  screen::Keyboard keyboard{machine, console};
  host::SdlWindow window{machine, clock, keyboard};
  screen::Framebuffer frame;

  // A window nobody sees, asked for on purpose: SDL's offscreen driver.
  void open_offscreen() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const pc::Outcome opened = window.open(frame);
    ASSERT_TRUE(opened) << opened.why();
  }

  static void push_key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
  }
  static void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  std::vector<int> read_all() {
    std::vector<int> codes;
    while (keyboard.key_pressed()) codes.push_back(keyboard.read_key());
    return codes;
  }
};

TEST_F(SdlWindowTest, KeyEventsReachTheKeyboardThroughTheOneTable) {
  open_offscreen();
  push_key(SDLK_F1);
  push_key(SDLK_a);
  push_text("a");
  push_key(SDLK_a, KMOD_LSHIFT);
  push_text("A");
  push_key(SDLK_q, KMOD_LALT);  // Alt+Q also comes as text, which must not count twice
  push_text("q");
  push_key(SDLK_c, KMOD_LCTRL);
  push_key(SDLK_RETURN);
  push_key(SDLK_PAGEDOWN);
  push_key(SDLK_KP_8);  // Num Lock off: the keypad's Up
  push_text("\xc3\xa9");  // no BIOS code
  EXPECT_EQ(read_all(), (std::vector<int>{0, 0x3B, 'a', 'A', 0, 0x10, 3, 13, 0, 0x51, 0, 0x48}));
}

TEST_F(SdlWindowTest, ModifiersGiveKeysTheirOwnCodes) {
  open_offscreen();
  push_key(SDLK_F1, KMOD_LSHIFT);
  push_key(SDLK_TAB, KMOD_RSHIFT);
  push_key(SDLK_F12, KMOD_LCTRL);
  push_key(SDLK_F10, KMOD_LALT | KMOD_LSHIFT);
  push_key(SDLK_1, KMOD_LALT, SDL_SCANCODE_1);  // its text must not count as well
  push_text("1");
  push_key(SDLK_EQUALS, KMOD_RALT, SDL_SCANCODE_EQUALS);
  push_text("=");
  push_key(SDLK_2, KMOD_RALT | KMOD_MODE, SDL_SCANCODE_2);  // AltGr types a character
  push_text("@");
  EXPECT_EQ(read_all(), (std::vector<int>{0, 0x54, 0, 0x0F, 0, 0x8A, 0, 0x71, 0, 0x78, 0, 0x83, '@'}));
}

TEST_F(SdlWindowTest, CtrlPauseIsTheBreak) {
  open_offscreen();
  push_key(SDLK_PAUSE);  // Pause alone is no key
  push_key(SDLK_x);
  push_text("x");
  push_key(SDLK_PAUSE, KMOD_RCTRL, SDL_SCANCODE_PAUSE);
  EXPECT_TRUE(keyboard.key_pressed());
  EXPECT_EQ(ExitCodeOf([&] { keyboard.read_key(); }), 255);
  EXPECT_EQ(console.lines, std::vector<std::string>{"^C"});
}

TEST_F(SdlWindowTest, CloseButtonEndsWithCodeZeroOrRunsTheGivenAction) {
  open_offscreen();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(ExitCodeOf([&] { machine.check_point(); }), 0);
  EXPECT_TRUE(machine.chain().ran());

  int closes = 0;
  window.set_close_action([&] { ++closes; });
  SDL_PushEvent(&quit);
  machine.check_point();
  EXPECT_EQ(closes, 1);
}

// The one window this process has open, as SDL knows it.
SDL_Window* OpenWindow() {
  for (Uint32 id = 1; id < 1000; ++id) {
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  }
  return nullptr;
}

// Where the window's pixels differ from the framebuffer through the palette, if anywhere.
std::string DifferenceFromFrame(SDL_Window* window, const screen::Framebuffer& frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || surface->format->BytesPerPixel != 4) return "no four-byte window surface";
  const auto& palette = screen::default_palette();
  for (int y = 0; y < screen::kScreenHeight; ++y) {
    for (int x = 0; x < screen::kScreenWidth; ++x) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + 4 * x, 4);
      const screen::Rgb c = palette[frame.at(x, y)];
      if (pixel != SDL_MapRGB(surface->format, c.r, c.g, c.b)) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is not colour " + std::to_string(frame.at(x, y));
      }
    }
  }
  return {};
}

void Fill(screen::Framebuffer& frame, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) frame.set(x, y, colour);
}

TEST_F(SdlWindowTest, ShowsOnlyRowsThatDifferFromTheScreenAndAlwaysTheFramebufferExactly) {
  char trace[] = "/tmp/mpconsole-presents-XXXXXX";
  ASSERT_GE(mkstemp(trace), 0);
  setenv("MPCONSOLE_TRACE_PRESENT", trace, 1);
  open_offscreen();
  unsetenv("MPCONSOLE_TRACE_PRESENT");
  SDL_Window* shown = OpenWindow();
  ASSERT_NE(shown, nullptr);
  // The picture goes out from the waits: a wait this long shows every change at its start.
  auto settle = [&] { machine.sleep_until(clock.now_us() + 50'000); };

  Fill(frame, 100, 100, 199, 109, 64);
  settle();
  EXPECT_EQ(DifferenceFromFrame(shown, frame), "");
  // Erased and drawn again, or drawn again as it was: the screen already shows it.
  Fill(frame, 100, 100, 199, 109, 0);
  Fill(frame, 100, 100, 199, 109, 64);
  settle();
  Fill(frame, 100, 100, 199, 109, 64);
  settle();
  // Two places at once: two rectangles in one present.
  frame.set(3, 10, 14);
  Fill(frame, 700, 11, 710, 11, 2);
  frame.set(799, 599, 15);
  settle();
  EXPECT_EQ(DifferenceFromFrame(shown, frame), "");
  // A change undone before the window looked is none.
  frame.set(400, 300, 5);
  frame.set(400, 300, 0);
  settle();
  window.close();

  std::ifstream in(trace);
  std::vector<std::string> rows;
  std::vector<unsigned long long> times;
  unsigned long long at = 0;
  int top = 0, bottom = 0;
  while (in >> at >> top >> bottom) {
    times.push_back(at);
    rows.push_back(std::to_string(top) + "-" + std::to_string(bottom));
  }
  std::remove(trace);
  EXPECT_EQ(rows, (std::vector<std::string>{"0-599", "100-109", "10-11", "599-599"}));
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[2], times[3]);
}

// The program's waits as a busy link takes them, on times of the test's own: the window presents
// only inside them, never asks for an earlier wake, gathers the changes of short waits, and shows
// each within the bound.
TEST_F(SdlWindowTest, PresentsInTheWaitsThatComeAnywayWithinTheBound) {
  open_offscreen();
  SDL_Window* shown = OpenWindow();
  ASSERT_NE(shown, nullptr);
  uint64_t now = clock.now_us() + host::SdlWindow::kPresentGapUs;  // the opening present is long past
  // One wait from `now` for `span`, to where the window asks to wake; whether the window shows
  // the frame after it.
  auto wait = [&](uint64_t span) {
    window.poll();
    uint64_t until = window.before_wait(now, now + span);
    for (int i = 0; i < 10 && until <= now; ++i) {  // events of the window's own first
      window.poll();
      until = window.before_wait(now, now + span);
    }
    // Off X (here) it looks at its window every 10 ms, and asks for no other wake.
    if (span <= host::SdlWindow::kLongWaitUs) {
      EXPECT_EQ(until, std::min(now + span, now + 10'000)) << "the window shortened a wait";
    }
    now = std::min(until, now + span);
    return DifferenceFromFrame(shown, frame).empty();
  };
  constexpr uint64_t kShort = 5'000;

  // Long after the last present, a change goes out in the first wait.
  Fill(frame, 10, 10, 19, 19, 3);
  EXPECT_TRUE(wait(kShort));
  // Just after one, short waits gather changes; the last wait that would make them late shows them.
  uint64_t changed = now, presented = 0;
  for (int step = 0; step < 12 && presented == 0; ++step) {
    frame.set(30 + step, 30, 4);
    const uint64_t at = now;
    if (wait(kShort)) presented = at;
  }
  ASSERT_NE(presented, 0u) << "short waits never showed the change";
  EXPECT_GT(presented, changed + 2 * kShort);
  EXPECT_LE(presented - changed + kShort, host::SdlWindow::kShowWithinUs);
  // Just after a present, a wait that would end past the bound shows a change at its start.
  frame.set(50, 50, 5);
  EXPECT_TRUE(wait(host::SdlWindow::kLongWaitUs));
  // A time limit (a reply's) is mostly ended by input first: no present at its start, and a wake
  // of the window's own only if nothing ends it before the bound.
  const uint64_t changed_late = now;
  frame.set(55, 55, 5);
  bool late_shown = false;
  for (int i = 0; i < 10 && !late_shown; ++i) {
    const uint64_t at = now;
    late_shown = wait(4 * host::SdlWindow::kLongWaitUs);
    if (i == 0) {
      EXPECT_FALSE(late_shown);
    }
    if (late_shown) {
      EXPECT_LE(at - changed_late, host::SdlWindow::kShowWithinUs);
    }
  }
  EXPECT_TRUE(late_shown);
  // A wait whose deadline comes before a present could end leaves the change to a later one.
  now += 2 * host::SdlWindow::kShowWithinUs;
  frame.set(60, 60, 6);
  EXPECT_FALSE(wait(100));
  EXPECT_TRUE(wait(kShort));
}
// A key that reaches the connection while the picture goes out is taken in the next poll, not
// at the next housekeeping look a second later: the picture's write may read it off the
// connection, after which the descriptor no longer shows it.
TEST_F(SdlWindowTest, AKeyReadOffTheConnectionByAPresentIsTakenAtOnce) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  const support::Xvfb xvfb = support::start_xvfb(-1, std::chrono::seconds(30));
  ASSERT_GT(xvfb.pid, 0) << "Xvfb could not start";
  struct Ending {
    host::SdlWindow& window;
    pid_t pid;
    ~Ending() {
      window.close();  // before its display goes
      support::end_child(pid, std::chrono::seconds(5));
    }
  } ending{window, xvfb.pid};
  ASSERT_FALSE(xvfb.number.empty()) << "Xvfb told no display number";
  const std::string display = ":" + xvfb.number;
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  const pc::Outcome opened = window.open(frame);
  ASSERT_TRUE(opened) << opened.why();
  const unsigned long id = x_client::WindowId(OpenWindow());
  const int fd = x_client::ConnectionFd(OpenWindow());
  ASSERT_NE(id, 0u);

  // Another client gives the window the focus and, once the window has settled, a key.
  ASSERT_TRUE(x_client::GiveFocus(display, id));
  machine.sleep_until(clock.now_us() + 200'000);
  ASSERT_TRUE(read_all().empty());
  ASSERT_TRUE(x_client::SendKeyPress(display, id, "a"));
  pollfd arrived{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, 5'000), 1) << "the key never reached the connection";

  // A change to show, in a wait that presents it and would otherwise sleep for a second.
  Fill(frame, 10, 10, 19, 19, 3);
  const uint64_t now = clock.now_us();
  window.poll();
  EXPECT_LE(window.before_wait(now, now + 1'000'000), now) << "the wait would sleep with the key unseen";
  window.poll();
  EXPECT_EQ(read_all(), std::vector<int>{'a'});
  EXPECT_EQ(DifferenceFromFrame(OpenWindow(), frame), "");
}


TEST_F(SdlWindowTest, NoReachableDisplayIsAFailedStartWithTheReason) {
  // A console with a graphics card is a reachable display (SDL's KMS/DRM driver).
  if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "/dev/dri exists here";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  screen::Graphics graphics{[this](int code) { machine.exit(code); }, console, window};
  graphics.init_graph(graphics.register_driver("SVGA256"), 3, "c:\\");
  EXPECT_FALSE(graphics.is_open());
  EXPECT_FALSE(window.is_open());
  EXPECT_NE(graphics.failure().find("the display could not be opened"), std::string::npos) << graphics.failure();
  EXPECT_THROW(graphics.set_color(15), pc::ProgramExit);
  EXPECT_EQ(console.lines, std::vector<std::string>{screen::Graphics::kNotInitialized});
}

}  // namespace
