// The sysop's file display (Alt+D) in the middle of a visit, fed by the fuzzer: the file's
// bytes (ANSI art, line ends, a SAUCE record or none), then what both sides press while it
// shows: the More prompt's keys, the stop and pause keys, hot keys, the clock moving on,
// the carrier going. The display's waits hand over to the script each time they find
// nothing waiting; once it is played out the sysop presses Enter, which ends every wait.
//
// Input: a flags byte (bit 0 AVATAR, 1 a local visit, 2 DESQview, 3 the caller's terminal
// holds its cursor at column 80 and gets fix-ups, 4 with that it takes UTF-8), the time
// left, the file as a length word and its bytes, then events, one each time the door
// idles: kind in bits 0-2, argument in bits 3-7.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "door/drop_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/way_out.h"
#include "support/fake_fossil.h"
#include "sysop/art_file.h"
#include "sysop/sysop_functions.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/paging.h"
#include "term/status_line.h"

namespace {

namespace scan = platform::scan;

// Hot keys that run headless inside the display, and keys that are no hot key; the file
// display, the security box and the shell would wait on the keyboard themselves.
constexpr uint8_t kExtendedKeys[] = {scan::kF1,   scan::kF2,   scan::kF3,   scan::kF4, scan::kF5,
                                     scan::kF6,   scan::kF7,   scan::kUp,   scan::kDown, scan::kLeft,
                                     scan::kRight, scan::kPgDn, scan::kAltH, scan::kAltX, scan::kAltL};

class Display {
 public:
  Display(fuzz::FuzzInput& in, bool avatar, bool local, bool desqview, int32_t time_left)
      : in_(in), multitasker_([this] { PlayEvent(); }) {
    fuzz::StartMidVisit({!local, true, avatar, desqview, true, time_left, 10, 20}, clock_, keys_, multitasker_);
    term::DrawStatusLine();
  }
  ~Display() { fuzz::EndMidVisit(); }

  void PlayEvent();
  const std::string& Sent() const { return fossil_.sent; }
  // A stop key reached the door, or the visit could have ended: the file need not be whole.
  bool MayHaveStopped() const { return stop_key_typed_ || ended_early_; }

  platform::FakeKeyboard keys_;

 private:
  void Typed(std::string_view bytes) {
    for (char c : bytes) stop_key_typed_ = stop_key_typed_ || c == 'S' || c == 's';
  }
  void TypeLocally(std::string_view bytes) {
    Typed(bytes);
    fuzz::TypeHeadless(keys_, bytes, last_typed_);
  }

  fuzz::FuzzInput& in_;
  platform::FakeClock clock_;
  fuzz::ScriptedMultitasker multitasker_;
  test_support::FakeFossil fossil_;
  uint8_t last_typed_ = 0xFF;
  bool stop_key_typed_ = false;
  bool ended_early_ = false;
};

void Display::PlayEvent() {
  if (in_.AtEnd()) {
    TypeLocally("\r");
    return;
  }
  uint8_t op = in_.Byte();
  uint8_t arg = static_cast<uint8_t>(op >> 3);
  switch (op & 7) {
    case 0: {  // the caller sends 1-32 bytes
      std::string_view bytes = in_.Bytes(arg + 1u);
      Typed(bytes);
      for (char c : bytes) fossil_.incoming.push_back(static_cast<uint8_t>(c));
      break;
    }
    case 1:  // the sysop types 1-32 bytes
      TypeLocally(in_.Bytes(arg + 1u));
      break;
    case 2: {  // an extended key
      const char key[] = {0, static_cast<char>(kExtendedKeys[in_.Byte() % std::size(kExtendedKeys)])};
      ended_early_ = true;  // a way out may be among them
      TypeLocally(std::string_view(key, 2));
      break;
    }
    case 3:  // time passes, in minutes: the time may run out
      clock_.AdvanceSeconds(static_cast<uint64_t>(in_.Byte() % 4) * 60);
      ended_early_ = true;
      break;
    case 4:  // the carrier goes, now or after some more bytes sent
      if (arg == 0) fossil_.carrier = false;
      else fossil_.carrier_after_transmits = arg;
      ended_early_ = true;
      break;
    default:  // the More prompt's and the pause's answers, one of them
      TypeLocally(std::string(1, "\rYyNnPp "[arg % 8]));
      break;
  }
}

// Whether `part` is a subsequence of `whole`: what the caller got holds the file in order,
// with the prompts between its pieces.
bool InOrderWithin(const std::string& part, const std::string& whole) {
  size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpVisitTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  const int32_t time_left = 1 + in.Byte() % 60;
  const std::string file(in.Bytes(in.Word() % 16384));
  const fuzz::ScratchBbs& bbs = fuzz::SetUpScratchBbs();
  fuzz::ClearScratchBbs();
  fuzz::InLineDirectory in_line;
  fuzz::WriteWholeFile(bbs.line + "/SHOW.ANS", file);
  const bool avatar = (flags & 1) != 0, local = (flags & 2) != 0;

  Display display(in, avatar, local, (flags & 4) != 0, time_left);
  struct CallerTerminal {
    explicit CallerTerminal(uint8_t flags) {
      if ((flags & 8) != 0) term::UseCallerTerminal((flags & 16) != 0, false);
    }
    ~CallerTerminal() { term::UseCallerTerminal(false, true); }
  } caller_terminal(flags);
  platform::TextScreen& screen = platform::Screen();
  std::vector<platform::Cell> before;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) before.push_back(screen.CellAt(column, row));
  }
  const int x = screen.WhereX(), y = screen.WhereY();
  display.keys_.Type("show.ans\r");
  try {
    sysop::DisplayFile();
  } catch (const platform::ProgramEnd& end) {
    FUZZ_CHECK(end.ExitCode() == 1);
    return 0;
  }
  // The display gives back the screen, the cursor, the keys and the paging as it found them.
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      FUZZ_CHECK(screen.CellAt(column, row) == before[static_cast<size_t>((row - 1) * 80 + column - 1)]);
    }
  }
  FUZZ_CHECK(screen.WhereX() == x && screen.WhereY() == y);
  FUZZ_CHECK(screen.Columns() == 80);
  FUZZ_CHECK(!term::PagingOn);
  FUZZ_CHECK(!term::LocalEchoOff);
  FUZZ_CHECK(term::HotKeysOn);
  // With no stop key the caller got the whole text of the file, in order, fix-ups among it
  // (what follows an end-of-file mark is a record about the file, not its text; a record at
  // the file's end is not shown even with no mark before it).
  const size_t tail_at = file.size() - std::min(file.size(), sysop::art_file::kTailSize);
  const auto* tail = reinterpret_cast<const uint8_t*>(file.data()) + tail_at;
  const size_t shown = sysop::art_file::ShownLength({tail, file.size() - tail_at}, file.size());
  const std::string text = file.substr(0, std::min(file.find('\x1A'), shown));
  if (!local && !avatar && !display.MayHaveStopped()) FUZZ_CHECK(InOrderWithin(text, display.Sent()));
  return 0;
}
