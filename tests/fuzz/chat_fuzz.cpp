// The sysop's chat, started with Alt+C in the middle of a visit and fed by the fuzzer: keys
// from both sides (editing keys, Tab, the hot keys that are safe to run headless and the
// ways out), the clock moving on, the carrier going, paging left on. The chat's waits hand
// over to the script each time they find nothing waiting; once the script is played out
// the sysop ends the chat with Esc.
//
// Input: five setting bytes (flags, time left, hour, minute, length of the sysop's name),
// then events, one each time the door idles: kind in bits 0-2, argument in bits 3-7.
// Flags: bit 0 local, 1 AVATAR (else ANSI), 2 both, 3 DESQview, 4 paging on, with the
// page length in the time byte's low bits, 5 the chat called straight, without the hot
// key's save and redraw of the screen (which cost most of a run).
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "chat/chat.h"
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
#include "term/paging.h"
#include "term/screen_shadow.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace {

namespace scan = platform::scan;
using chat::ChatWindow;

// The sysop's extended keys that a headless run can take: the status pages, the time
// keys, Alt+C (nothing inside a chat), the ways out, and keys that are no hot key. The
// shell, the file display and the security box wait on the real keyboard.
constexpr uint8_t kExtendedKeys[] = {
    scan::kF1,   scan::kF2,   scan::kF3,   scan::kF4,   scan::kF5,   scan::kF6,    scan::kF7,
    scan::kF10,  scan::kHome, scan::kUp,   scan::kDown, scan::kLeft, scan::kRight, scan::kEnd,
    scan::kPgUp, scan::kIns,  scan::kDel,  scan::kAltC, scan::kAltX, scan::kAltH,  scan::kAltL,
};

bool Interactive(uint8_t code) { return code == scan::kAltS || code == scan::kAltD || code == scan::kAltJ; }

struct Settings {
  bool remote, ansi, avatar, desqview, paging, straight;
  int32_t time_left;
  uint8_t page_length, hour, minute, name_length;
};

Settings ReadSettings(fuzz::FuzzInput& in) {
  uint8_t flags = in.Byte();
  uint8_t time = in.Byte();
  Settings s{};
  s.remote = (flags & 1) == 0;
  // The door refuses a caller with neither, so a chat always has one.
  s.avatar = (flags & 6) != 0;
  s.ansi = (flags & 2) == 0 || (flags & 4) != 0;
  s.desqview = (flags & 8) != 0;
  s.paging = (flags & 16) != 0;
  s.straight = (flags & 32) != 0;
  s.page_length = static_cast<uint8_t>(time & 0x1F);
  // Mostly a few minutes, so that the warnings and the time-over come within reach.
  s.time_left = time < 0x80 ? time % 6 : time;
  s.hour = static_cast<uint8_t>(in.Byte() % 24);
  s.minute = static_cast<uint8_t>(in.Byte() % 60);
  s.name_length = in.Byte();
  return s;
}

using Screen = std::array<std::array<platform::Cell, 80>, 24>;

Screen TakeScreen() {
  Screen cells;
  for (int y = 1; y <= 24; ++y)
    for (int x = 1; x <= 80; ++x) cells[y - 1][x - 1] = platform::Screen().CellAt(x, y);
  return cells;
}

bool InWindowText(int x, int y) { return x >= 2 && x <= 79 && ((y >= 6 && y <= 12) || (y >= 16 && y <= 22)); }

// A visit with the caller in front of a screen of the door's, about to be chatted with.
class Visit {
 public:
  Visit(const Settings& s, fuzz::FuzzInput& in) : settings_(s), in_(in), multitasker_([this] { Idle(); }) {
    fuzz::StartMidVisit({s.remote, s.ansi, s.avatar, s.desqview, true, s.time_left, s.hour, s.minute}, clock_, keys_,
                        multitasker_);
    for (size_t i = 0; i < s.name_length; ++i) door::Session.SysopName += i % 7 == 6 ? ' ' : static_cast<char>('A' + i % 26);
    platform::PutWord(door::ExitInfo.bytes, door::exit_info::kPages, 2);
    platform::PutByte(door::ExitInfo.bytes, door::exit_info::kChatRequest, 1);
    platform::PutText(door::ExitInfo.bytes, door::exit_info::kChatReason, 40, "my upload stopped");
    if (s.paging) term::EnablePaging(s.page_length, 12);
    // Warnings and the More prompt write over the chat screen: the picture is checked only
    // where nothing but the chat can have written.
    screen_checked_ = !s.paging && s.time_left > 2;
  }
  ~Visit() { fuzz::EndMidVisit(); }

  // The door's own screen, the sysop's Alt+C, the chat, and the screen given back.
  void Run() {
    term::SetFore(14);
    term::SetBack(1);
    term::DoorWriteLn("Who is online");
    term::SetFore(7);
    term::SetBack(0);
    term::DoorGotoXY(10, 20);
    term::DoorWrite("Press Enter to leave");
    const Screen before = TakeScreen();
    const uint8_t x = term::DoorWhereX(), y = term::DoorWhereY();
    if (settings_.straight) {
      chat::ChatMode();
    } else {
      keys_.PressExtended(scan::kAltC);
      // A warning at the first poll may bring up the More prompt, which reads the Alt+C
      // and leaves what the chat did not read to this poll.
      while (keys_.Pending() > 0 || (settings_.remote && !fossil_.incoming.empty())) term::DoorReadKey();
    }
    FUZZ_CHECK(!chat::ChatActive);
    const auto& record = door::ExitInfo.bytes;
    FUZZ_CHECK(platform::GetWord(record, door::exit_info::kPages) == 0);
    FUZZ_CHECK(platform::GetByte(record, door::exit_info::kChatRequest) == 0);
    FUZZ_CHECK(platform::GetByte(record, door::exit_info::kChatReason) == 0);
    if (settings_.straight) {
      for (int row = 1; row <= 24; ++row)
        for (int column = 1; column <= 80; ++column) FUZZ_CHECK(platform::Screen().CellAt(column, row).character == ' ');
    } else if (settings_.time_left > 2 && !settings_.paging) {
      const Screen after = TakeScreen();
      for (int row = 0; row < 23; ++row) FUZZ_CHECK(after[row] == before[row]);
      FUZZ_CHECK(term::DoorWhereX() == x && term::DoorWhereY() == y);
      FUZZ_CHECK(term::CurFore == 7 && term::CurBack == 0);
    }
  }

  // Called each time the door finds nothing waiting.
  void Idle() {
    if (chat::ChatActive) CheckChat();
    PlayEvent();
  }

 private:
  void CheckChat() {
    const chat::ChatRecord& state = chat::ChatState;
    for (ChatWindow window : {ChatWindow::kSysop, ChatWindow::kCaller}) {
      const bool sysop = window == ChatWindow::kSysop;
      const int top = sysop ? 6 : 16, bottom = sysop ? 12 : 22;
      const int current = sysop ? state.SysopRow : state.CallerRow;
      FUZZ_CHECK(current >= top && current <= bottom);
      for (int row = top; row <= bottom; ++row) {
        const std::string& text = sysop ? state.SysopLines[row - 6] : state.CallerLines[row - 14];
        FUZZ_CHECK(text.size() <= 78);
        if (row > current) FUZZ_CHECK(text.empty());
        // Inside a More prompt a row may be caught full, on its way to the next.
        if (row == current && !term::PagingOn) FUZZ_CHECK(text.size() < 78);
        if (screen_checked_) CheckRowOnScreen(row, text, sysop ? state.SysopColour : state.CallerColour);
      }
    }
    if (!screen_checked_) return;
    if (!frame_) {
      frame_ = std::make_unique<Screen>(TakeScreen());
      CheckFrame();
    }
    for (int y = 1; y <= 24; ++y)
      for (int x = 1; x <= 80; ++x)
        if (!InWindowText(x, y)) FUZZ_CHECK(LooksAlike(platform::Screen().CellAt(x, y), (*frame_)[y - 1][x - 1]));
  }

  // A blank shows only its background: the clear that made it may have left any foreground.
  static bool LooksAlike(platform::Cell a, platform::Cell b) {
    if (a.character == ' ' && b.character == ' ') return (a.attribute & 0xF0) == (b.attribute & 0xF0);
    return a == b;
  }

  static void CheckRowOnScreen(int row, const std::string& text, uint8_t colour) {
    for (int x = 2; x <= 79; ++x) {
      const platform::Cell cell = platform::Screen().CellAt(x, row);
      const size_t at = static_cast<size_t>(x - 2);
      if (at < text.size()) {
        FUZZ_CHECK(cell.character == static_cast<uint8_t>(text[at]));
        FUZZ_CHECK(cell.attribute == colour);
      } else {
        FUZZ_CHECK(cell.character == ' ');
      }
    }
  }

  // Both windows' sides and edges are whole, however long the sysop's name.
  static void CheckFrame() {
    auto at = [](int x, int y) { return platform::Screen().CellAt(x, y); };
    for (int y = 6; y <= 12; ++y) FUZZ_CHECK(at(1, y).character == 0xDB && at(80, y).character == 0xDB);
    for (int y = 16; y <= 22; ++y) FUZZ_CHECK(at(1, y).character == 0xDB && at(80, y).character == 0xDB);
    for (int x = 1; x <= 80; ++x) {
      FUZZ_CHECK(at(x, 13).character == (x == 1 || x == 80 ? 0xDB : 0xDC));
      FUZZ_CHECK(at(x, 23).character == 0xDF);
      if (x < 16 || x == 80) FUZZ_CHECK(at(x, 5).character == 0xDC);
    }
    FUZZ_CHECK(at(2, 14).character == ' ' && at(8, 14).character == 'P');
  }

  void PlayEvent() {
    if (in_.AtEnd()) {
      // "S" answers a More prompt and turns paging off, or is a letter in the chat; Tab
      // gives the sysop's keys back to the sysop, whose Esc ends the chat.
      std::string end = "S";
      if (chat::ChatState.TypeAsCaller) end += '\t';
      keys_.Type(end + "\x1b");
      return;
    }
    uint8_t op = in_.Byte();
    uint8_t arg = static_cast<uint8_t>(op >> 3);
    switch (op & 7) {
      case 0:  // the caller sends 1-32 bytes
        for (char c : in_.Bytes(arg + 1u)) fossil_.incoming.push_back(static_cast<uint8_t>(c));
        break;
      case 1:  // the sysop types 1-32 bytes; a 0 would start an extended key, and is a 255
        for (char c : in_.Bytes(arg + 1u)) keys_.Type(std::string(1, c == 0 ? '\xff' : c));
        break;
      case 2: {  // an extended key: a known one, or any scan code but the interactive ones
        uint8_t code = in_.Byte();
        if (!(arg & 1)) code = kExtendedKeys[code % std::size(kExtendedKeys)];
        if (Interactive(code)) code = scan::kF7;
        if (code == scan::kDown || code == scan::kUp) screen_checked_ = false;  // time warnings
        keys_.PressExtended(code);
        break;
      }
      case 3: {  // time passes: seconds or minutes
        uint64_t amount = in_.Byte();
        clock_.AdvanceSeconds((arg & 1) ? amount * 60 : amount);
        screen_checked_ = false;
        break;
      }
      case 4:  // the carrier goes, now or after some more bytes sent
        if (arg == 0) fossil_.carrier = false;
        else fossil_.carrier_after_transmits = arg;
        break;
      case 5: {  // a run of words, typed by one side, to fill rows quickly
        uint8_t gap = static_cast<uint8_t>(in_.Byte() % 12);
        std::string run;
        for (int i = 0; i < 8 * (arg + 1); ++i) run += gap != 0 && i % (gap + 1) == gap ? ' ' : static_cast<char>('a' + i % 26);
        if (arg & 16) {
          for (char c : run) fossil_.incoming.push_back(static_cast<uint8_t>(c));
        } else {
          keys_.Type(run);
        }
        break;
      }
      case 6: {  // both sides at once
        std::string_view two = in_.Bytes(2);
        if (!two.empty()) fossil_.incoming.push_back(static_cast<uint8_t>(two[0]));
        if (two.size() > 1) keys_.Type(std::string(1, two[1] == 0 ? '\xff' : two[1]));
        break;
      }
      default:  // a poll with nothing new
        break;
    }
  }

  const Settings settings_;
  fuzz::FuzzInput& in_;
  platform::FakeClock clock_;
  platform::FakeKeyboard keys_;
  fuzz::ScriptedMultitasker multitasker_;
  test_support::FakeFossil fossil_;
  bool screen_checked_;
  std::unique_ptr<Screen> frame_;  // the screen as the chat drew it
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpVisitTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const Settings settings = ReadSettings(in);
  // A way out ends the visit in the middle of the chat; what is left of the input is the
  // script of the next one, unless the visit ended before it played any (time over).
  size_t left;
  do {
    left = in.Left();
    Visit visit(settings, in);
    try {
      visit.Run();
    } catch (const platform::ProgramEnd& end) {
      FUZZ_CHECK(end.ExitCode() == 1);
    }
  } while (!in.AtEnd() && in.Left() < left);
  return 0;
}
