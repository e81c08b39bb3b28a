/*
 * Draws the two VFO records as labelled rows of text. ShowVfoAData fetches both records in one
 * reply and draws the first; ShowVfoBData draws the second from the same ReplyBuffer. It therefore
 * has to run before another successful ReadReply replaces that buffer. DrawVfoRecord does the
 * drawing for both, given the record's position and the title's row.
 */
#include "panels/vfo_panel.h"

#include <array>
#include <string>

#include "cat/commands.h"
#include "cat/vfo_record.h"
#include "panels/read_reply.h"
#include "panels/vfo_text.h"
#include "screen/colours.h"
#include "screen/overdraw.h"

namespace panels {
namespace {

constexpr int kLabelX = 255;

// A fixed text of the record's five rows; row 1 is the first below the title.
struct VfoLabel {
  int row, x;
  std::string_view text;
};

constexpr std::array<VfoLabel, 6> VfoLabelTable = {{
    {1, kLabelX, "operating frequency = "},
    {2, kLabelX, "clarifier offset = "},
    {3, kLabelX, "operating mode = "},
    {4, kLabelX, "IF filter selection : 2nd IF : "},
    {4, 560, "3rd IF : "},
    {5, kLabelX, "VFO/MEM flags : "},
}};

// The record's value fields, in drawing order.
enum VfoField { kFrequency, kOffset, kMode, kOnOff, kSecondIf, kThirdIf, kVariant, kAntenna, kShift, kClarifier };

// Where a value field is erased and where its text goes.
struct VfoPlace {
  int row, erase_x, erase_cells, text_x;
};

// Indexed by VfoField, so its order must match both the enum and the texts array in DrawVfoRecord.
constexpr std::array<VfoPlace, 10> VfoPlaceTable = {{
    {1, 430, 18, 430},  // frequency
    {2, 400, 14, 413},  // clarifier offset; its sign goes at kOffsetSignX
    {3, 400, 4, 400},   // mode
    {3, 450, 3, 450},   // on/off
    {4, 500, 5, 500},   // 2nd IF
    {4, 630, 6, 630},   // 3rd IF
    {4, 700, 4, 700},   // variant
    {5, 400, 6, 400},   // antenna
    {5, 500, 4, 500},   // repeater shift
    {5, 600, 7, 600},   // clarifier
}};
constexpr int kOffsetSignX = 395;

}  // namespace

void ShowVfoAData(state::Globals& g, PanelServices s) {
  g.CommandBuffer = mp::link::ByteString(cat::status_update());
  if (!ReadReply(g, s)) {
    s.graphics.set_color(screen::kWhite);
    return;
  }
  // Set after a whole reply and not cleared here when a later one fails, so ShowVfoBData can go on
  // drawing.
  g.StatusUpdateStored = 1;
  DrawVfoRecord(g, s, 1, 60, "VFO-A DATA");
}

void ShowVfoBData(state::Globals& g, PanelServices s) {
  if (g.StatusUpdateStored == 0) {
    s.graphics.set_color(screen::kWhite);
    return;
  }
  // Positions count from 1, so with 16-byte records this one starts at 1 + 16 = 17.
  DrawVfoRecord(g, s, 1 + static_cast<int>(cat::kVfoRecordLength), 180, "VFO-B DATA");
}

void DrawVfoRecord(state::Globals& g, PanelServices s, int first_position, int title_row,
                   std::string_view title) {
  screen::Graphics& gr = s.graphics;
  const cat::VfoRecordView record(g.ReplyBuffer.positions(first_position).first<cat::kVfoRecordLength>());
  // Rows are 10 pixels apart: under a title at 60, row 1 is at 70 and row 5 at 110.
  auto row_y = [&](int row) { return title_row + 10 * row; };

  gr.set_color(screen::kYellow);
  gr.out_text_xy(kLabelX, title_row, title);
  gr.set_color(screen::kWhite);
  for (const VfoLabel& label : VfoLabelTable) gr.out_text_xy(label.x, row_y(label.row), label.text);

  const OffsetField offset = OffsetText(record.clarifier_steps());
  const VfoFieldTexts t = FieldTexts(record);
  // The units are joined to the values here, so they are erased and redrawn together with the
  // numbers.
  const std::array<std::string, 10> texts = {
      FrequencyText(record.frequency_steps()) + " kHz", offset.text + " Hz", std::string(t.mode), std::string(t.on_off),
      std::string(t.second_if), std::string(t.third_if), std::string(t.variant), std::string(t.antenna),
      std::string(t.shift), std::string(t.clarifier)};

  for (size_t field = 0; field < VfoPlaceTable.size(); ++field) {
    const VfoPlace& place = VfoPlaceTable[field];
    const int y = row_y(place.row);
    // Fields other than the clarifier offset, and offsets of zero or more, get an empty sign,
    // which lets one call serve all ten fields.
    const std::string_view sign = field == kOffset && offset.negative ? " -" : "";
    screen::redraw_field(gr, place.erase_x, y, place.erase_cells,
                         {{kOffsetSignX, sign}, {place.text_x, texts[field]}});
  }
}

}  // namespace panels
