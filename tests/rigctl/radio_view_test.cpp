// Reads show an accepted write at once and keep showing it until a reply to a command sent
// after the write; replies to earlier commands never overwrite it.
#include <gtest/gtest.h>

#include "view_fixture.h"

namespace {

using rigctl::CatCommand;
using rigctl::RadioView;
using rigctl::Vfo;

int64_t hz(const RadioView& view, Vfo vfo) { return rigctl::frequency_hz(*view.vfo(vfo)); }

TEST(RadioView, NothingIsKnownBeforeTheFirstWholeReplies) {
  RadioView view;
  EXPECT_FALSE(view.vfo(Vfo::A));
  EXPECT_FALSE(view.flags());
  EXPECT_FALSE(view.meter(0x00));
  view.meter_read(0x00, 96);
  view.meter_read(0x82, 7);  // no such meter: ignored
  EXPECT_EQ(view.meter(0x00), 96);
  EXPECT_FALSE(view.meter(0x85));
  EXPECT_FALSE(view.vfo(Vfo::B));

  read_everything(view);
  EXPECT_EQ(view.vfo(Vfo::B), kRecordB);
  view.forget();
  EXPECT_FALSE(view.vfo(Vfo::A));
  EXPECT_FALSE(view.flags());
}

TEST(RadioView, AWriteHoldsUntilAReplyToALaterCommand) {
  RadioView view;
  read_everything(view);
  const uint64_t before_write = view.command_sent();  // a status update already on the wire

  view.write_frequency(Vfo::A, 1'407'406);
  EXPECT_EQ(hz(view, Vfo::A), 14'074'060);  // at once, before the command has gone
  const uint64_t while_queued = view.command_sent();
  view.status_update(before_write, kRecordA, kRecordB);
  view.status_update(while_queued, kRecordA, kRecordB);
  EXPECT_EQ(hz(view, Vfo::A), 14'074'060);

  EXPECT_EQ(view.take_write(), (CatCommand{0x06, 0x74, 0x40, 0x01, 0x0A}));
  EXPECT_FALSE(view.take_write());
  view.status_update(while_queued, kRecordA, kRecordB);  // late, but still from before
  EXPECT_EQ(hz(view, Vfo::A), 14'074'060);

  // The radio refused the frequency: the next status update shows what it holds.
  view.status_update(view.command_sent(), kRecordA, kRecordB);
  EXPECT_EQ(hz(view, Vfo::A), 14'195'000);
  EXPECT_EQ(hz(view, Vfo::B), 7'050'000);
}

TEST(RadioView, ANewerWriteTakesTheWaitingOnesPlace) {
  RadioView view;
  read_everything(view);
  view.write_frequency(Vfo::A, 1'407'405);
  view.write_ptt(true);
  view.write_frequency(Vfo::A, 1'407'400);
  view.write_frequency(Vfo::B, 707'400);
  EXPECT_EQ(drain(view), (std::vector<CatCommand>{{0x00, 0x74, 0x40, 0x01, 0x0A},
                                                  {0x00, 0x00, 0x00, 0x01, 0x0F},
                                                  {0x00, 0x74, 0x70, 0x00, 0x8A}}));
  // Once sent, a further write queues again and its value shows.
  view.write_ptt(false);
  EXPECT_TRUE(view.write_waiting());
  EXPECT_EQ(view.flags()->at(0) & 0x80, 0);
  EXPECT_EQ(drain(view), (std::vector<CatCommand>{{0x00, 0x00, 0x00, 0x00, 0x0F}}));
}

TEST(RadioView, FlagAndModeWritesShowAsTheRadioHoldsThem) {
  RadioView view;
  read_everything(view);
  view.write_ptt(true);
  view.write_split(true);
  view.write_mode(*rigctl::find_mode("CW"));
  EXPECT_EQ(*view.flags(), (rigctl::FlagBytes{0x89, 0x20, 0x10, 0x10, 0x00, 0x00}));
  const auto a = *view.vfo(Vfo::A);
  EXPECT_EQ(a[7], 0x02);
  EXPECT_EQ(a[8], 0x91);
  EXPECT_EQ(view.vfo(Vfo::B), kRecordB);  // the mode command sets the main VFO only

  drain(view);
  // Flags read after the writes settle split and PTT; the mode waits for a status update.
  view.flags_read(view.command_sent(), kFlags);
  EXPECT_EQ(*view.flags(), kFlags);
  EXPECT_EQ(rigctl::record_mode(*view.vfo(Vfo::A))->name, "CW");
  view.status_update(view.command_sent(), kRecordA, kRecordB);
  EXPECT_EQ(rigctl::record_mode(*view.vfo(Vfo::A))->name, "USB");
}

}  // namespace
