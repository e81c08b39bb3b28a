/*
 * Draws the newest link notice, using the version number kept in the globals to skip the drawing
 * when nothing has changed.
 */
#include "console/notice.h"

#include <string_view>

#include "console/layout.h"
#include "screen/colours.h"
#include "screen/overdraw.h"

namespace console {

void ShowNotice(state::Globals& g, Services& s) {
  const mp::link::Notices& notices = s.notices;
  if (notices.version() == g.NoticeVersionShown) return;
  g.NoticeVersionShown = notices.version();
  // A notice longer than the field is cut to kNoticeChars.
  screen::redraw_field(s.graphics, kNoticeX, kNoticeY, kNoticeChars,
                       std::string_view(notices.current()).substr(0, kNoticeChars), kNoticeColour);
  s.graphics.set_color(screen::kWhite);
}

}  // namespace console
