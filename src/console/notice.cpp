#include "console/notice.h"

#include <string_view>

#include "console/layout.h"

namespace console {

void ShowNotice(Globals& g, const Services& s) {
  const pc::Notices& notices = s.machine.notices();
  if (notices.version() == g.NoticeVersionShown) return;
  g.NoticeVersionShown = notices.version();
  s.graphics.set_color(0);
  s.graphics.out_text_xy(kNoticeX, kNoticeY, Blocks(kNoticeChars));
  s.graphics.set_color(kNoticeColour);
  s.graphics.out_text_xy(kNoticeX, kNoticeY, std::string_view(notices.current()).substr(0, kNoticeChars));
  s.graphics.set_color(15);
}

}  // namespace console
