#include "host/sdl_window.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "screen/graphics.h"
#include "support/exit_code.h"
#include "support/recording_console.h"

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
    std::string why;
    ASSERT_TRUE(window.open(frame, why)) << why;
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

TEST_F(SdlWindowTest, NoReachableDisplayIsAFailedStartWithTheReason) {
  // A console with a graphics card is a reachable display (SDL's KMS/DRM driver).
  if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "/dev/dri exists here";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  screen::Graphics graphics{machine, console, window};
  graphics.init_graph(graphics.register_driver("SVGA256"), 3, "c:\\");
  EXPECT_FALSE(graphics.is_open());
  EXPECT_FALSE(window.is_open());
  EXPECT_NE(graphics.failure().find("the display could not be opened"), std::string::npos) << graphics.failure();
  EXPECT_THROW(graphics.set_color(15), pc::ProgramExit);
  EXPECT_EQ(console.lines, std::vector<std::string>{screen::Graphics::kNotInitialized});
}

}  // namespace
