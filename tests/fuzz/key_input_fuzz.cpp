// Key input and line input in the middle of a visit, fed by the fuzzer: what the caller
// sends and when, the sysop's keys (hot keys included), the clock moving on, the carrier
// going. The door's waits hand over to the script each time they find nothing waiting.
//
// Input: four setting bytes (flags, time left, hour, minute), then calls and events in
// one stream. A call is a header byte, kind in bits 0-1: 0 key input, 1 line input (bit 2
// Hebrew, 3 capitalise, 4 digits only; the maximum length in the next byte), 2 lines of
// output under paging (how many in the next byte), 3 key input; bit 5 switches hot keys.
// Events are read by the waits, one each time the door idles: kind in bits 0-2, argument
// in bits 3-7.
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "door/drop_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/multitasker.h"
#include "platform/record_bytes.h"
#include "platform/way_out.h"
#include "support/fake_clock.h"
#include "support/fake_fossil.h"
#include "support/fake_keyboard.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/line_input.h"
#include "term/paging.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace {

namespace scan = platform::scan;

// The sysop's extended keys: every hot key that runs headless, the ways out included, and
// a few that are no hot key. Alt+S and Alt+D open the field editor, which waits on the
// keyboard itself where no script reaches it, and Alt+J starts a shell: none is typed.
constexpr uint8_t kExtendedKeys[] = {
    scan::kF1,    scan::kF2,    scan::kF3,    scan::kF4,       scan::kF5,        scan::kF6,
    scan::kF7,    scan::kF8,    scan::kF9,    scan::kF10,      scan::kHome,      scan::kUp,
    scan::kPgUp,  scan::kLeft,  scan::kRight, scan::kEnd,      scan::kDown,      scan::kPgDn,
    scan::kIns,   scan::kDel,   scan::kAltH,  scan::kAltL,     scan::kAltX,      scan::kAltC,
    scan::kCtrlLeft, scan::kCtrlRight, scan::kCtrlHome,
};

struct Settings {
  bool remote, ansi, avatar, hot_keys, desqview;
  uint8_t page_length;  // 0: no paging
  int32_t time_left;
  uint8_t hour, minute;
};

// Minutes used at the start: far from both ends of the word, so that no move of the
// time left is cut off there.
constexpr uint16_t kMinutesUsedAtStart = 30000;

Settings ReadSettings(fuzz::FuzzInput& in) {
  uint8_t flags = in.Byte();
  uint8_t time = in.Byte();
  Settings s{};
  s.remote = (flags & 1) == 0;
  s.ansi = (flags & 2) == 0;
  s.avatar = (flags & 4) != 0;
  s.hot_keys = (flags & 8) == 0;
  s.desqview = (flags & 16) != 0;
  s.page_length = static_cast<uint8_t>((flags >> 5) * 3);
  // Mostly a few minutes, so that the warnings and the time-over come within reach.
  s.time_left = time < 0x80 ? time % 6 : time;
  s.hour = static_cast<uint8_t>(in.Byte() % 24);
  s.minute = static_cast<uint8_t>(in.Byte() % 60);
  return s;
}

// A door in the middle of a visit, as the terminal tests set one up; a new one after
// every way out.
class Visit {
 public:
  Visit(const Settings& s, fuzz::FuzzInput& in) : in_(in), multitasker_([this] { PlayEvent(); }) {
    fuzz::StartMidVisit({s.remote, s.ansi, s.avatar, s.desqview, s.hot_keys, s.time_left, s.hour, s.minute}, clock_,
                        keys_, multitasker_);
    platform::PutWord(door::ExitInfo.bytes, door::exit_info::kMinutesUsed, kMinutesUsedAtStart);
    if (s.page_length > 0) term::EnablePaging(s.page_length, 14);
    term::DrawStatusLine();
    time_account_ = door::Session.TimeLeft + kMinutesUsedAtStart;
  }
  ~Visit() { fuzz::EndMidVisit(); }

  // The next event, when the door has found nothing waiting. Once the script is played
  // out the sysop presses Esc, Enter and Tab in turn: Enter ends line input and the paging
  // prompt, Esc the chat, and Tab takes a chat typing as the caller back to the sysop.
  void PlayEvent();
  // What holds after every call that returns, whatever came in.
  void Check() const;

 private:
  // Keys onto the local keyboard; a byte after a 0 that would make one of the keys left
  // out above becomes F7, which is no hot key.
  void TypeLocally(std::string_view keys) { fuzz::TypeHeadless(keys_, keys, last_typed_); }

  fuzz::FuzzInput& in_;
  platform::FakeClock clock_;
  platform::FakeKeyboard keys_;
  fuzz::ScriptedMultitasker multitasker_;
  test_support::FakeFossil fossil_;
  int64_t time_account_;
  unsigned ways_out_tried_ = 0;
  uint8_t last_typed_ = 0xFF;
};

void Visit::PlayEvent() {
  if (in_.AtEnd()) {
    static constexpr char kWayOut[] = {'\x1b', '\r', '\t'};
    TypeLocally(std::string_view(&kWayOut[ways_out_tried_++ % 3], 1));
    return;
  }
  uint8_t op = in_.Byte();
  uint8_t arg = static_cast<uint8_t>(op >> 3);
  switch (op & 7) {
    case 0:  // the caller sends 1-32 bytes
      for (char c : in_.Bytes(arg + 1u)) fossil_.incoming.push_back(static_cast<uint8_t>(c));
      break;
    case 1:  // the sysop types 1-32 bytes as they come, a 0 with what follows as its scan code
      TypeLocally(in_.Bytes(arg + 1u));
      break;
    case 2: {  // an extended key: a known one, or any scan code
      uint8_t code = in_.Byte();
      const char key[] = {0, static_cast<char>((arg & 1) ? code : kExtendedKeys[code % std::size(kExtendedKeys)])};
      TypeLocally(std::string_view(key, 2));
      break;
    }
    case 3: {  // time passes: seconds or minutes
      uint64_t amount = in_.Byte();
      clock_.AdvanceSeconds((arg & 1) ? amount * 60 : amount);
      break;
    }
    case 4:  // the carrier goes, now or after some more bytes sent
      if (arg == 0) fossil_.carrier = false;
      else fossil_.carrier_after_transmits = arg;
      break;
    case 5: {  // both sides at once
      std::string_view two = in_.Bytes(2);
      if (!two.empty()) fossil_.incoming.push_back(static_cast<uint8_t>(two[0]));
      if (two.size() > 1) TypeLocally(two.substr(1));
      break;
    }
    default:  // a poll with nothing new
      break;
  }
}

void Visit::Check() const {
  platform::TextScreen& screen = platform::Screen();
  const platform::Window& window = screen.GetWindow();
  FUZZ_CHECK(window.left == 1 && window.top == 1 && window.right == 80 && window.bottom == 24);
  FUZZ_CHECK(screen.WhereX() >= 1 && screen.WhereX() <= window.Width());
  FUZZ_CHECK(screen.WhereY() >= 1 && screen.WhereY() <= window.Height());
  FUZZ_CHECK(!term::LocalEchoOff);
  FUZZ_CHECK(term::EscState.size() <= 2);
  // The status row is up to date: drawing it again changes nothing.
  std::array<platform::Cell, 80> status_row;
  for (int x = 1; x <= 80; ++x) status_row[x - 1] = screen.CellAt(x, 25);
  term::DrawStatusLine();
  for (int x = 1; x <= 80; ++x) FUZZ_CHECK(screen.CellAt(x, 25) == status_row[x - 1]);
  // A minute off the time left is a minute used, and the sysop's keys move both.
  FUZZ_CHECK(door::Session.TimeLeft + platform::GetWord(door::ExitInfo.bytes, door::exit_info::kMinutesUsed) ==
             time_account_);
  // With no caller the driver is never asked anything.
  if (!door::Session.RemoteActive) FUZZ_CHECK(fossil_.calls.empty());
  if (term::PagingOn) FUZZ_CHECK(term::LineCount < term::PageLength);
}

void Call(fuzz::FuzzInput& in, const Visit& visit) {
  uint8_t header = in.Byte();
  if (header & 32) term::HotKeysOn = !term::HotKeysOn;
  switch (header & 3) {
    case 1: {
      uint8_t max_length = in.Byte();
      bool digits_only = (header & 16) != 0;
      std::string text = "left over";
      term::InputLine(text, max_length, (header & 4) != 0, (header & 8) != 0, digits_only);
      FUZZ_CHECK(text.size() <= max_length);
      if (digits_only) FUZZ_CHECK(text.find_first_not_of("0123456789") == std::string::npos);
      break;
    }
    case 2:  // lines of output, with the paging prompt between pages
      for (uint8_t lines = in.Byte() % 64; lines > 0; --lines) term::DoorWriteLn("A line of the list");
      break;
    default:
      FUZZ_CHECK(term::DoorGetKey() != term::kNoKey);
      break;
  }
  visit.Check();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpVisitTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const Settings settings = ReadSettings(in);
  auto visit = std::make_unique<Visit>(settings, in);
  while (!in.AtEnd()) {
    try {
      Call(in, *visit);
    } catch (const platform::ProgramEnd& end) {
      // Every way out of a visit goes through the door's exit.
      FUZZ_CHECK(end.ExitCode() == 1);
      visit.reset();
      visit = std::make_unique<Visit>(settings, in);
    }
  }
  return 0;
}
