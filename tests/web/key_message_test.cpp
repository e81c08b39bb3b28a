/*
 * Feeds raw JSON text to the key parser and compares the result with the key press built directly
 * by the screen helpers. One table covers printable characters, named keys with modifiers, and
 * input that must give no key.
 */
#include "web/key_message.h"

#include <gtest/gtest.h>

namespace {

using screen::NamedKey;

TEST(WebKeyMessage, BrowserKeysBecomeTheWindowsKeyPresses) {
  struct Case {
    std::string_view message;
    std::optional<screen::HostKey> key;
  };
  // Modifiers left out of a message count as not pressed. Shift is kept for F10 but not for S,
  // whose upper case already shows it. The last row lacks its closing brace: broken JSON must give
  // an empty result, as a wrong type or a non-object does.
  const Case cases[] = {
      {R"({"type":"key","key":"s","ctrl":false,"alt":false,"shift":false})", screen::character_key('s')},
      {R"({"type":"key","key":"S","ctrl":false,"alt":false,"shift":true})", screen::character_key('S')},
      {R"({"type":"key","key":"7"})", screen::character_key('7')},
      {R"({"type":"key","key":"q","ctrl":true})", screen::character_key('q', true)},
      {R"({"type":"key","key":"x","alt":true})", screen::character_key('x', false, true)},
      {R"({"type":"key","key":"Enter"})", screen::named_key(NamedKey::Enter)},
      {R"({"type":"key","key":"F10","shift":true})", screen::named_key(NamedKey::F10, false, false, true)},
      {R"({"type":"key","key":"ArrowLeft","ctrl":true})", screen::named_key(NamedKey::Left, true)},
      {R"({"type":"key","key":"PageDown"})", screen::named_key(NamedKey::PageDown)},
      {R"({"type":"key","key":"Delete"})", screen::named_key(NamedKey::Delete)},
      // A key the console has no use for still reaches it, and sounds the invalid-key tone.
      {R"({"type":"key","key":"#"})", screen::character_key('#')},
      // Nothing the window would report: ignored.
      {R"({"type":"key","key":"Shift","shift":true})", std::nullopt},
      {R"({"type":"key","key":"Dead"})", std::nullopt},
      {R"({"type":"key","key":"é"})", std::nullopt},
      {R"({"type":"key","key":""})", std::nullopt},
      {R"({"type":"key","key":5})", std::nullopt},
      {R"({"type":"click","key":"s"})", std::nullopt},
      {R"(["key","s"])", std::nullopt},
      {R"({"type":"key","key":"s")", std::nullopt},
  };
  // The message is printed on failure to tell which row broke.
  for (const Case& c : cases) EXPECT_EQ(web::key_from_message(c.message), c.key) << c.message;
}

}  // namespace
