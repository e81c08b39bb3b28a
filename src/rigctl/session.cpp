/*
 * Answers one connection's lines in order, from the shared RadioView and by queueing writes in it.
 * receive() cuts the bytes into lines and resume() gives the front one to answer(), which looks it
 * up in kCommands, checks its arguments, runs the handler and formats the Reply. A handler that
 * must wait for the radio returns kWait; its line stays in front and the handler runs again from
 * its start at a later resume(). What must outlive a try, such as a write's ticket, is therefore
 * kept in the Connection, and a waiting line needs further calls to move on.
 */
#include "rigctl/session.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "cat/vfo_record.h"
#include "rigctl/dump_caps.h"
#include "rigctl/dump_state.h"
#include "rigctl/levels.h"
#include "rigctl/names.h"

namespace rigctl {

namespace {

// The protocol's status codes.
constexpr int kOk = 0, kInvalid = -1, kTimeout = -5, kProtocol = -8, kNotAvailable = -11;
// Not a status: the line waits for the radio.
constexpr int kWait = 1;

using cat::kHighest10Hz;
using cat::kLowest10Hz;

struct Field {
  std::string_view key;  // empty: the value stands alone, also in extended replies
  std::string value;
};

// As default-built it means success without values, which goes out as the status line "RPRT 0".
struct Reply {
  int code = kOk;
  std::vector<Field> fields;
};

struct Call {
  Vfo vfo = Vfo::A;  // the VFO named first in VFO mode; else the connection's current one
  std::vector<std::string_view> args;
};

using Handler = Reply (*)(Connection&, const Call&);

struct CommandInfo {
  char letter;            // 0: long name only
  std::string_view name;  // after the backslash, and the extended reply's header
  // Words after the command, not counting the VFO: set_freq takes one, or two in VFO mode.
  size_t args;
  bool takes_vfo;  // in VFO mode a VFO comes first
  bool bare;       // extended replies have no header and no status line
  Handler handler;
  bool status_always = false;  // plain replies, too, end in the status line
};

Reply fail(int code) { return {code, {}}; }
Reply wait() { return {kWait, {}}; }
Reply data(std::vector<Field> fields) { return {kOk, std::move(fields)}; }

std::optional<long> parse_int(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x", an empty text and a value too large for long are all
  // refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Hz as a decimal number ("14074055.000000", "14.074e6"), rounded to the radio's 10 Hz.
std::optional<uint32_t> parse_10hz(std::string_view text) {
  double hz = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hz);
  // from_chars also reads "inf" and "nan", which must not reach the rounding.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(hz)) return std::nullopt;
  // A coarse check while still in double, so that the conversion below stays in range. 5 Hz under
  // the lowest still rounds up to it; 5 Hz over the highest rounds past it and is caught by the
  // exact check after.
  if (hz < kLowest10Hz * 10.0 - 5 || hz > kHighest10Hz * 10.0 + 5) return std::nullopt;
  // Halves round away from zero: 14074055 Hz is 1407405.5 tens and becomes 1407406.
  const auto tens = static_cast<uint32_t>(std::llround(hz / 10));
  if (tens < kLowest10Hz || tens > kHighest10Hz) return std::nullopt;
  return tens;
}

struct VfoName {
  std::string_view name;
  std::optional<Vfo> vfo;  // empty: the connection's current one
};
constexpr std::array<VfoName, 6> kVfoNames = {{
    {"VFOA", Vfo::A}, {"VFOB", Vfo::B}, {"currVFO", std::nullopt}, {"VFO", std::nullopt}, {"Main", Vfo::A}, {"Sub", Vfo::B},
}};

std::optional<Vfo> parse_vfo(std::string_view text, Vfo current) {
  for (const VfoName& v : kVfoNames)
    if (same_name(v.name, text)) return v.vfo.value_or(current);
  return std::nullopt;
}

// A mode with its passband argument (any integer: the radio keeps its filters).
const ClientMode* parse_mode(const Call& c) {
  // The passband is only checked to be an integer and its value then ignored. Needs two arguments,
  // which kCommands requires of both mode-setting commands.
  return parse_int(c.args[1]) ? find_mode(c.args[0]) : nullptr;
}

std::string hz_text(const cat::VfoRecordBytes& r) { return std::to_string(cat::VfoRecordView(r).frequency_hz()); }

// --- reads -------------------------------------------------------------------------------

// Empty when the radio has confirmed every item lately; else the line waits or times out.
std::optional<Reply> unconfirmed(Connection& k, std::initializer_list<Item> items) {
  bool waits = false;
  // Goes on after an item that waits, so the reads of all of them are queued in one try and not
  // one after the other. A timeout ends the loop at once. When this returns empty, the items have
  // been confirmed at least once, which is why callers may dereference what the view gives for
  // them.
  for (Item item : items) {
    const Need need = k.view.need(item, k.asked_us, k.now_us);
    if (need == Need::Timeout) return fail(kTimeout);
    waits = waits || need == Need::Wait;
  }
  if (waits) return wait();
  return std::nullopt;
}

Reply get_freq(Connection& k, const Call& c) {
  if (auto r = unconfirmed(k, {kVfoItem})) return *r;
  return data({{"Frequency", hz_text(*k.view.vfo(c.vfo))}});
}

Reply mode_reply(Connection& k, Vfo vfo, std::string_view mode_key, std::string_view passband_key) {
  if (auto no = unconfirmed(k, {kVfoItem})) return *no;
  const auto r = k.view.vfo(vfo);
  const ClientMode* mode = record_mode(*r);
  // Without a client mode for the record there is neither a name nor a passband to report.
  if (!mode) return fail(kInvalid);
  return data({{mode_key, std::string(mode->name)}, {passband_key, std::to_string(passband_hz(*r, *mode))}});
}

Reply get_mode(Connection& k, const Call& c) { return mode_reply(k, c.vfo, "Mode", "Passband"); }
// Answered from the connection alone: each client has its own current VFO, and the radio is not
// asked.
Reply get_vfo(Connection& k, const Call&) { return data({{"VFO", k.current == Vfo::A ? "VFOA" : "VFOB"}}); }

Reply get_ptt(Connection& k, const Call&) {
  if (auto r = unconfirmed(k, {kFlagsItem})) return *r;
  const auto f = k.view.flags();
  // flags() includes a PTT write that has left, so a client that has just keyed reads 1 before the
  // radio confirms it.
  return data({{"PTT", cat::flag_set(*f, cat::kTxFlag) ? "1" : "0"}});
}

Reply get_split_vfo(Connection& k, const Call&) {
  if (auto r = unconfirmed(k, {kFlagsItem})) return *r;
  const auto f = k.view.flags();
  const bool split = cat::flag_set(*f, cat::kSplitFlag);
  return data({{"Split", split ? "1" : "0"}, {"TX VFO", split ? "VFOB" : "VFOA"}});
}

// The transmit VFO of split operation is VFO B, split or not.
Reply get_split_freq(Connection& k, const Call&) {
  if (auto r = unconfirmed(k, {kVfoItem})) return *r;
  return data({{"TX Frequency", hz_text(*k.view.vfo(Vfo::B))}});
}

Reply get_split_mode(Connection& k, const Call&) { return mode_reply(k, Vfo::B, "TX Mode", "TX Passband"); }

// The clarifier offset of the VFO named, when its RX (j) or TX (z) clarifier is on; else 0.
Reply clarifier_reply(Connection& k, Vfo vfo, uint8_t on_bit, std::string_view key) {
  if (auto r = unconfirmed(k, {kVfoItem})) return *r;
  return data({{key, std::to_string(clarifier_hz(*k.view.vfo(vfo), on_bit))}});
}

Reply get_rit(Connection& k, const Call& c) { return clarifier_reply(k, c.vfo, cat::kRxClarifierBit, "RIT"); }
Reply get_xit(Connection& k, const Call& c) { return clarifier_reply(k, c.vfo, cat::kTxClarifierBit, "XIT"); }

Reply get_level(Connection& k, const Call& c) {
  // "?" lists the level names and needs no answer from the radio.
  if (c.args[0] == "?") return data({{"", level_names()}});
  const LevelInfo* level = find_level(c.args[0]);
  if (!level) return fail(kInvalid);
  // The dereference relies on each meter code in kLevels being in cat::MeterTable; a level added
  // with another code would break it.
  if (auto r = unconfirmed(k, {*meter_item(level->meter_code)})) return *r;
  return data({{"", level_text(*level, *k.view.meter(level->meter_code))}});
}

Reply get_vfo_info(Connection& k, const Call& c) {
  // The VFO is an ordinary argument here, required outside VFO mode too, so kCommands has
  // takes_vfo false for this command.
  const auto vfo = parse_vfo(c.args[0], k.current);
  if (!vfo) return fail(kInvalid);
  if (auto no = unconfirmed(k, {kVfoItem, kFlagsItem})) return *no;
  const auto r = k.view.vfo(*vfo);
  const auto f = k.view.flags();
  const ClientMode* mode = record_mode(*r);
  if (!mode) return fail(kInvalid);
  return data({{"Freq", hz_text(*r)},
               {"Mode", std::string(mode->name)},
               {"Width", std::to_string(passband_hz(*r, *mode))},
               {"Split", cat::flag_set(*f, cat::kSplitFlag) ? "1" : "0"},
               {"SatMode", "0"}});
}

Reply get_powerstat(Connection&, const Call&) { return data({{"Power Status", "1"}}); }
Reply get_lock_mode(Connection&, const Call&) { return data({{"Locked", "0"}}); }
Reply chk_vfo(Connection& k, const Call&) { return data({{"ChkVFO", k.vfo_mode ? "1" : "0"}}); }

Reply text_block(std::string block) {
  // Needs a block that is not empty and ends in a line end, or a character of the text is lost.
  block.pop_back();  // the reply adds the line end
  return data({{"", std::move(block)}});
}

Reply dump_state(Connection&, const Call&) { return text_block(dump_state_text()); }
Reply dump_caps(Connection&, const Call&) { return text_block(dump_caps_text()); }

// --- writes ------------------------------------------------------------------------------

// A write is answered once it has left for the radio; the first try queues it.
template <typename Send>
Reply written(Connection& k, Send send) {
  // The ticket tells a later try of the same line that its write is already queued; without it
  // every try would queue another.
  if (!k.ticket) {
    k.ticket = send();
    if (!k.ticket) return fail(kTimeout);  // the radio does not answer
  }
  const WriteState state = k.view.write_state(*k.ticket, k.now_us);
  if (state == WriteState::Waiting) return wait();
  // Spent before the line is answered, or the connection's next write would take this outcome for
  // its own and not be sent.
  k.ticket.reset();
  // A write dropped because it did not leave in time is reported as a timeout.
  return state == WriteState::Sent ? Reply{} : fail(kTimeout);
}

Reply set_frequency(Connection& k, Vfo vfo, std::string_view text) {
  const auto tens = parse_10hz(text);
  if (!tens) return fail(kInvalid);
  return written(k, [&] { return k.view.write_frequency(vfo, *tens, k.now_us); });
}

Reply set_freq(Connection& k, const Call& c) { return set_frequency(k, c.vfo, c.args[0]); }
Reply set_split_freq(Connection& k, const Call& c) { return set_frequency(k, Vfo::B, c.args[0]); }

// The mode command sets the main VFO's mode only: VFO B's can be confirmed, not changed.
Reply set_mode_of(Connection& k, Vfo vfo, const Call& c) {
  const ClientMode* mode = parse_mode(c);
  if (!mode) return fail(kInvalid);
  // VFO A's mode is written without a look at the present one; the lines below serve VFO B, where
  // nothing is sent and success means the mode is already the one asked for.
  if (vfo == Vfo::A) return written(k, [&] { return k.view.write_mode(*mode, k.now_us); });
  if (auto r = unconfirmed(k, {kVfoItem})) return *r;
  // Compares addresses, so it holds as long as both lookups point into the same table.
  return record_mode(*k.view.vfo(Vfo::B)) == mode ? Reply{} : fail(kNotAvailable);
}

Reply set_mode(Connection& k, const Call& c) { return set_mode_of(k, c.vfo, c); }
Reply set_split_mode(Connection& k, const Call& c) { return set_mode_of(k, Vfo::B, c); }

Reply set_vfo(Connection& k, const Call& c) {
  const auto vfo = parse_vfo(c.args[0], k.current);
  if (!vfo) return fail(kInvalid);
  // "currVFO" and "VFO" resolve to the current one and so change nothing.
  k.current = *vfo;
  return {};
}

// 1, 2 and 3 (data, mic, ...) all key the transmitter the one way the radio has.
Reply set_ptt(Connection& k, const Call& c) {
  const auto value = parse_int(c.args[0]);
  if (!value || *value < 0 || *value > 3) return fail(kInvalid);
  const bool on = *value != 0;
  Reply reply = written(k, [&] { return k.view.write_ptt(on, k.now_us); });
  // Ownership changes only once the write has left, not while it waits or after it failed. The
  // Connection's address is the owner's key and close() releases by the same address, so the
  // object must stay where it is.
  if (reply.code == kOk) on ? k.view.keyed_by(&k) : k.view.unkeyed();
  return reply;
}

Reply set_split_vfo(Connection& k, const Call& c) {
  const auto split = parse_int(c.args[0]);
  const auto tx = parse_vfo(c.args[1], k.current);
  // Turning split on requires VFO B as transmitter: "1 VFOB" passes and "1 VFOA" is refused, while
  // "1 currVFO" depends on the current VFO. With 0 either VFO is accepted.
  if (!split || (*split != 0 && *split != 1) || !tx || (*split == 1 && *tx != Vfo::B)) return fail(kInvalid);
  return written(k, [&] { return k.view.write_split(*split == 1, k.now_us); });
}

Reply set_vfo_opt(Connection& k, const Call& c) {
  const auto value = parse_int(c.args[0]);
  if (!value || (*value != 0 && *value != 1)) return fail(kInvalid);
  // Counts from the next line on, since answer() has already read the mode for this one.
  k.vfo_mode = *value == 1;
  return {};
}

Reply not_available(Connection&, const Call&) { return fail(kNotAvailable); }

Reply quit(Connection& k, const Call&) {
  // resume() still sends this reply, then drops the lines behind it, and receive() ignores further
  // bytes.
  k.finished = true;
  return {};
}

// Searched from the top, so "\quit" finds the 'q' row. The argument counts are what lets handlers
// index c.args without checking its size.
constexpr std::array<CommandInfo, 29> kCommands = {{
    {'f', "get_freq", 0, true, false, get_freq},
    {'F', "set_freq", 1, true, false, set_freq},
    {'m', "get_mode", 0, true, false, get_mode},
    {'M', "set_mode", 2, true, false, set_mode},
    {'v', "get_vfo", 0, false, false, get_vfo},
    {'V', "set_vfo", 1, false, false, set_vfo},
    {'t', "get_ptt", 0, true, false, get_ptt},
    {'T', "set_ptt", 1, true, false, set_ptt},
    {'s', "get_split_vfo", 0, true, false, get_split_vfo},
    {'S', "set_split_vfo", 2, true, false, set_split_vfo},
    {'i', "get_split_freq", 0, true, false, get_split_freq},
    {'I', "set_split_freq", 1, true, false, set_split_freq},
    {'x', "get_split_mode", 0, true, false, get_split_mode},
    {'X', "set_split_mode", 2, true, false, set_split_mode},
    {'l', "get_level", 1, true, false, get_level},
    {'L', "set_level", 2, true, false, not_available},
    {'j', "get_rit", 0, true, false, get_rit},
    {'z', "get_xit", 0, true, false, get_xit},
    {'q', "quit", 0, false, true, quit},
    {'Q', "quit", 0, false, true, quit},
    {0, "dump_state", 0, false, false, dump_state},
    {'1', "dump_caps", 0, false, false, dump_caps, true},
    {0, "chk_vfo", 0, false, true, chk_vfo},
    {0, "set_vfo_opt", 1, false, false, set_vfo_opt},
    {0, "get_vfo_info", 1, false, false, get_vfo_info},
    {0, "get_powerstat", 0, false, false, get_powerstat},
    {0, "set_powerstat", 1, false, false, not_available},
    {0, "get_lock_mode", 0, false, false, get_lock_mode},
    {0, "set_lock_mode", 1, false, false, not_available},
}};

const CommandInfo* find_command(std::string_view word) {
  for (const CommandInfo& c : kCommands) {
    // Rows with letter 0 cannot match here, because is_text() has already refused a line holding a
    // zero byte.
    if (word.size() == 1 && c.letter == word[0]) return &c;
    if (word.size() > 1 && word[0] == '\\' && word.substr(1) == c.name) return &c;
  }
  return nullptr;
}

// The words are views into `text`, which must outlive them; resume() removes the line only after
// answer() is done with it.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool is_text(std::string_view line) {
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    // Tab is the one control character let through; DEL and all bytes from 0x80 up, so also UTF-8
    // beyond ASCII, are refused.
    if ((c < 0x20 && c != '\t') || c >= 0x7F) return false;
  }
  return true;
}

std::string status(int code) { return "RPRT " + std::to_string(code) + "\n"; }

// separator 0: plain replies, the values a line each, or the status alone.
std::string format(const CommandInfo& c, const std::vector<std::string_view>& words, const Reply& r, char separator) {
  const bool ok = r.code == kOk;
  std::string out;
  if (separator == 0 || c.bare) {
    // An error, or success without values, is the status line alone.
    if (!ok || r.fields.empty()) return status(r.code);
    // A bare command uses this path with a separator too: chk_vfo gives "0" plain and "ChkVFO: 0"
    // extended, with no status after either.
    for (const Field& f : r.fields) out += (separator == 0 || f.key.empty() ? f.value : std::string(f.key) + ": " + f.value) + "\n";
    return c.status_always ? out + status(r.code) : out;
  }
  // With separator ';' a get_freq reply reads "get_freq:;Frequency: 14074050;RPRT 0". The header
  // repeats the words as the client typed them, a VFO included, and after an error the values are
  // left out but the header and status remain.
  out.append(c.name).append(":");
  for (size_t i = 1; i < words.size(); ++i) out.append(" ").append(words[i]);
  if (ok) {
    for (const Field& f : r.fields) {
      out.push_back(separator);
      if (!f.key.empty()) out.append(f.key).append(": ");
      out.append(f.value);
    }
  }
  out.push_back(separator);
  return out.append(status(r.code));
}

}  // namespace

// A connection begins on VFO A, outside VFO mode, with no write under way.
Session::Session(RadioView& view, SessionLimits limits) : connection_{view, Vfo::A, false, false, 0, 0, std::nullopt}, limits_(limits) {}

void Session::close(uint64_t now_us) {
  // Makes a second call harmless, whatever has happened to PTT in between.
  if (closed_) return;
  closed_ = true;
  if (connection_.ticket) connection_.view.forget_write(*connection_.ticket);
  connection_.view.release_ptt(&connection_, now_us);
}

std::string Session::receive(std::string_view bytes, uint64_t now_us) {
  size_t pos = 0;
  while (pos < bytes.size() && !connection_.finished) {
    const size_t end = bytes.find('\n', pos);
    const std::string_view piece = bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!discarding_) {
      // Checked before appending, so partial_ does not grow past the limit however long the client
      // goes on without a line end.
      if (partial_.size() + piece.size() > limits_.max_line_bytes) {
        // An empty entry stands for the overlong line, so that its error reply keeps its place
        // among the replies to the other lines.
        lines_.emplace_back();
        partial_.clear();
        discarding_ = true;
      } else {
        partial_.append(piece);
      }
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
    // The end of the overlong line: its entry is already queued, and the next line is read
    // normally.
    if (discarding_) {
      discarding_ = false;
      continue;
    }
    lines_.emplace_back(std::move(partial_));
    // A moved-from string has no specified content, so it is cleared before the next line is
    // gathered.
    partial_.clear();
  }
  // Runs even when no line was completed, which gives a line still waiting another try.
  return resume(now_us);
}

std::string Session::resume(uint64_t now_us) {
  std::string out;
  connection_.now_us = now_us;
  while (!lines_.empty() && !connection_.finished) {
    // Set at the first try only. need() measures the client's wait from here; renewing it at each
    // try would keep the timeout from being reached.
    if (!front_tried_) connection_.asked_us = now_us;
    front_tried_ = true;
    if (!lines_.front()) {
      out += status(kProtocol);
    } else {
      const std::optional<std::string> answer_text = answer(*lines_.front());
      // The line stays in front and those behind it are not started, so replies leave in the order
      // of the questions.
      if (!answer_text) break;
      out += *answer_text;
    }
    lines_.pop_front();
    front_tried_ = false;
  }
  if (connection_.finished) lines_.clear();
  return out;
}

std::optional<std::string> Session::answer(std::string_view line) {
  // Accepts lines ended by CR LF; it must come before is_text(), which refuses a CR.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!is_text(line)) return status(kProtocol);
  auto words = split_words(line);
  // A blank line gets no reply at all, not even a status.
  if (words.empty()) return std::string();

  char separator = 0;
  if (std::string_view("+;|,").find(words[0][0]) != std::string_view::npos) {
    // '+' puts the parts of the reply on lines of their own; ';', '|' and ',' stand between them
    // as they are.
    separator = words[0][0] == '+' ? '\n' : words[0][0];
    // "+ f" and "+f" mean the same; a separator with nothing after it is refused below.
    if (words[0].size() == 1) {
      words.erase(words.begin());
    } else {
      words[0].remove_prefix(1);
    }
    if (words.empty()) return status(kInvalid);
  }

  const CommandInfo* command = find_command(words[0]);
  if (!command) return status(kNotAvailable);
  Call call;
  call.vfo = connection_.current;
  call.args.assign(words.begin() + 1, words.end());
  Reply reply;
  const bool named_vfo = connection_.vfo_mode && command->takes_vfo;
  // In VFO mode the first argument must name a VFO. If there is none, the count below fails, as it
  // expects one more, so the dereference further down is reached only with a valid name.
  if (named_vfo && !call.args.empty() && !parse_vfo(call.args[0], call.vfo)) {
    reply = fail(kInvalid);
  } else if (call.args.size() != command->args + (named_vfo ? 1 : 0)) {
    reply = fail(kInvalid);
  } else {
    if (named_vfo) {
      call.vfo = *parse_vfo(call.args[0], call.vfo);
      // Removed so that handlers find their own arguments from index 0 in either mode: "F VFOB
      // 14074050" leaves just the frequency.
      call.args.erase(call.args.begin());
    }
    reply = command->handler(connection_, call);
  }
  // kWait is internal and must not reach format(), which would send it as a status.
  if (reply.code == kWait) return std::nullopt;
  return format(*command, words, reply, separator);
}

}  // namespace rigctl
