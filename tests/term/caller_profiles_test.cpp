// Every caller's terminal profile, through the door's own driver on a real link: the
// caller's screen, as its terminal renders what it was sent, is the local screen, through
// the title and a page of the list, a chat with both windows full, and files shown with
// cursor moves. The local screen is the same whatever the profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>
#include <string>

#include "ansi/ansi_display.h"
#include "app/command_line.h"
#include "app/list_screen.h"
#include "chat/chat.h"
#include "term/caller_terminal.h"
#include "platform/record_bytes.h"
#include "platform/record_file.h"
#include "support/driver_caller.h"
#include "sysop/sysop_functions.h"
#include "term/dual_output.h"
#include "term/paging.h"
#include "term/term_fixture.h"

namespace {

using test_support::CallerKind;

struct Profile {
  const char* words;  // after fd:N in the driver's setting
  CallerKind terminal;
  const char* emulation;  // what the door speaks to it
  friend void PrintTo(const Profile& p, std::ostream* os) { *os << '"' << p.words << "\" " << p.emulation; }
};

const Profile kProfiles[] = {
    {"", CallerKind::kPc, "ansi"},
    {":bbs", CallerKind::kPc, "ansi"},
    {":vt", CallerKind::kVtCp437, "ansi-vt"},
    {":utf8", CallerKind::kVtUtf8, "ansi-utf8"},
    {":auto", CallerKind::kPc, "ansi"},
    {":auto", CallerKind::kVtCp437, "ansi-vt"},
    {":auto", CallerKind::kVtUtf8, "ansi-utf8"},
};

// The sysop's keys, each group pressed only when the row under the cursor shows its prompt;
// the check runs first, while the door waits there.
class PromptedKeys final : public platform::Keyboard {
 public:
  struct Step {
    std::string prompt;
    std::function<void()> check;
    std::string keys;
  };
  bool KeyPressed() override {
    if (!queue_.empty()) return true;
    if (steps.empty() || !CursorRowShows(steps.front().prompt)) return false;
    Step step = std::move(steps.front());
    steps.pop_front();
    if (step.check) step.check();
    queue_.insert(queue_.end(), step.keys.begin(), step.keys.end());
    return !queue_.empty();
  }
  uint8_t ReadKey() override {
    if (!KeyPressed()) return 255;
    const auto key = static_cast<uint8_t>(queue_.front());
    queue_.pop_front();
    return key;
  }
  std::deque<Step> steps;

 private:
  static bool CursorRowShows(const std::string& text) {
    std::string row;
    for (int x = 1; x <= 80; ++x) row += static_cast<char>(platform::Screen().CellAt(x, platform::Screen().WhereY()).character);
    return row.find(text) != std::string::npos;
  }
  std::deque<char> queue_;
};

// The chat's own waits play the script: a step each time it finds no key.
class ScriptedIdle final : public platform::Multitasker {
 public:
  void DosRequest(platform::Registers& r) override { fake.DosRequest(r); }
  void ApiRequest(platform::Registers& r) override { fake.ApiRequest(r); }
  void Idle() override {
    if (!steps.empty()) {
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
    }
  }
  platform::FakeMultitasker fake;
  std::deque<std::function<void()>> steps;
};

class CallerProfiles : public test_support::TermFixture, public testing::WithParamInterface<Profile> {
 protected:
  void SetUp() override {
    TermFixture::SetUp();
    caller = std::make_unique<test_support::DriverCaller>(GetParam().words, GetParam().terminal);
    door::Session.ComPort = 0;
    ASSERT_TRUE(caller->Init());
    term::SetUpCallerTerminal();
    ASSERT_EQ(term::CallerEmulationName(), GetParam().emulation);
  }
  void TearDown() override {
    term::UseCallerTerminal(false, true);
    caller.reset();
    platform::UseKeyboard(&keys);
    platform::UseMultitasker(&multitasker);
    TermFixture::TearDown();
  }
  std::unique_ptr<test_support::DriverCaller> caller;
};

TEST_P(CallerProfiles, TheTitleAPageOfTheListAndItsPrompt) {
  for (int line = 1; line <= 13; ++line) {
    AddOnline({.name = "Person " + std::to_string(line) + " Of The Longer Names", .line = static_cast<uint8_t>(line),
               .status = static_cast<uint8_t>(line % 9)});
  }
  WriteFiles();
  app::Options = app::CommandOptions{};
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  PromptedKeys sysop;
  bool prompted = false;
  sysop.steps.push_back({"Continue list", [&] {
                           prompted = true;
                           EXPECT_EQ(caller->Difference(), "") << "at the page prompt";
                         },
                         "\r"});
  platform::UseKeyboard(&sysop);
  app::DrawTitle();
  app::ListUsersOnline();
  EXPECT_TRUE(prompted);
  EXPECT_EQ(caller->Difference(), "") << "after the list";
}

TEST_P(CallerProfiles, AChatWithBothWindowsFullAndWrapping) {
  std::string words;
  for (int i = 0; words.size() < 700; ++i) words += "word" + std::to_string(i) + (i % 7 == 6 ? "s " : " ");
  ScriptedIdle script;
  platform::UseMultitasker(&script);
  door::Session.SysopName = "Sam Sysop";
  chat::ChatActive = false;
  // The sysop's text, then as the caller (Tab) the caller's, each line wrapping at the
  // window's edge and both windows scrolling.
  keys.Type(words + "\r" + words + "\t" + words + "\r" + words);
  script.steps.push_back([&] {
    EXPECT_EQ(caller->Difference(), "") << "with both windows full";
    keys.Type("\t\x1b");
  });
  chat::ChatMode();
  EXPECT_TRUE(script.steps.empty());
}

// Art with colours, whole rows of 80, cursor moves up, across and to places, and a clear
// in the middle; well under one page of 1600 bytes. (No ESC[s and ESC[u: libvterm takes
// the one for a margin command.)
std::string Art() {
  std::string art = "\x1b[0;1;33;44m" + std::string(80, '\xDB') + "\x1b[0;36m\xC9" + std::string(78, '\xCD') + "\xBB";
  art += "\x1b[2J\x1b[1;31mcleared\r\n";
  art += "\x1b[5;70H\x1b[32mat 70,5\x1b[3A\x1b[10Dup and back";
  art += "\x1b[10;1H" + std::string(79, '\xB1') + "\x1b[0;35;47m\xB2";
  art += "\x1b[2;79H\x1b[1;37m!\x1b[12;40H\xAE\xAF \x84\x94\x81 \xE0\xE1\xE3 \x9C\x9D\xFB\r\n";
  art += "\x1b[14;75H\x1b[0mend of row\r\nlast line\r\n";
  return art;
}

TEST_P(CallerProfiles, AFileShownWithCursorMoves) {
  const std::string art = Art();
  ASSERT_LT(art.size(), 1600u);
  test_support::WriteFile(dir / "ART.ANS", art);
  platform::PutWord(door::ExitInfo.bytes, door::exit_info::kSecurity, 100);
  PromptedKeys sysop;
  sysop.steps.push_back({"", nullptr, std::string("\0\x20", 2) + dir.path() + "/art.ans\r"});
  sysop.steps.push_back({"Press any key to Continue", [&] { EXPECT_EQ(caller->Difference(23), "") << "the file shown"; }, "x"});
  platform::UseKeyboard(&sysop);
  EXPECT_EQ(ExitCodeOf([] { term::DoorReadKey(); }), -1);
  EXPECT_TRUE(sysop.steps.empty());
  EXPECT_EQ(caller->Difference(23), "") << "the door's screen back";
}

// Art made at random from a seed: rows begun at a place, runs of characters of every
// length (many reaching column 80 and past it), colours, moves across, line clears and
// whole clears, shown as the file display shows it, in pieces that cut its sequences
// anywhere.
std::string RandomArt(unsigned seed) {
  std::mt19937 random(seed);
  auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  const std::string glyphs = std::string("abc XYZ.:") + "\xDB\xB1\xCD\xBA\x84\xE0\xFB";
  std::string art;
  bool cleared = false;
  for (int row = 0; row < 12; ++row) {
    art += "\x1b[" + std::to_string(1 + below(20)) + ";" + std::to_string(1 + below(80)) + "H";
    for (unsigned chars = 0; chars < 150;) {
      switch (below(8)) {
        case 0:
          art += "\x1b[" + std::to_string(below(2)) + ";" + std::to_string(30 + below(8)) + ";" + std::to_string(40 + below(8)) + "m";
          break;
        case 1:
          art += "\x1b[" + std::to_string(1 + below(90)) + "CD"[below(2)];
          break;
        case 2:  // one whole clear, early, so that what comes after it is on the screen compared
          art += row == 1 && !cleared ? "\x1b[2J" : "\x1b[K";
          cleared |= row == 1;
          break;
        default: {
          const unsigned run = 1 + below(below(4) == 0 ? 100 : 12);
          for (unsigned i = 0; i < run; ++i) art += glyphs[below(static_cast<unsigned>(glyphs.size()))];
          chars += run;
        }
      }
    }
  }
  return art;
}

TEST_P(CallerProfiles, RandomArtInPiecesOfEverySize) {
  term::DisablePaging();
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const std::string art = RandomArt(seed);
    for (const size_t piece : {size_t{1}, size_t{5}, size_t{64}, size_t{80}, art.size()}) {
      term::DoorClrScr();
      for (size_t at = 0; at < art.size(); at += piece) {
        const std::string_view part = std::string_view(art).substr(at, piece);
        ansi::AnsiDisplay(part);
        term::LocalEchoOff = true;
        term::DoorWrite(part);
        term::LocalEchoOff = false;
      }
      ASSERT_EQ(caller->Difference(23), "") << "seed " << seed << ", pieces of " << piece;
    }
  }
}

// Without paging, a file goes in blocks as long as the link's transmit buffer takes at once:
// through the real driver these are long ones, which cut rows and sequences anywhere.
TEST_P(CallerProfiles, ALongFileShownWithoutPaging) {
  std::string art;
  for (unsigned seed = 1; art.size() < 20000; ++seed) art += RandomArt(seed);
  test_support::WriteFile(dir / "LONG.ANS", art);
  term::DisablePaging();
  term::DoorClrScr();
  char stop = 0;
  sysop::ShowFile(dir.path() + "/LONG.ANS", "", "", stop);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(caller->Difference(23), "") << "the file shown";
}

// With paging the blocks stay 80 bytes on any link, since the lines are counted by them: a
// prompt every 20 blocks, 1600 bytes of the file.
TEST_P(CallerProfiles, ALongFileWithPagingPromptsEvery1600Bytes) {
  const size_t size = 12 * 1600 + 500;
  test_support::WriteFile(dir / "PAGED.TXT", std::string(size, 'x'));
  term::EnablePaging(20, 12);
  caller->Type(std::string(size / 1600, 'y'));
  char stop = 0;
  sysop::ShowFile(dir.path() + "/PAGED.TXT", "", "", stop);
  term::DisablePaging();
  caller->Settle();
  const std::string received = caller->Received();
  size_t prompts = 0;
  for (size_t at = received.find('x'), prompt; (prompt = received.find("More [Y/s]", at)) != std::string::npos;
       at = prompt + 1) {
    ++prompts;
    ASSERT_EQ(std::count(received.begin() + static_cast<std::ptrdiff_t>(at),
                         received.begin() + static_cast<std::ptrdiff_t>(prompt), 'x'),
              1600)
        << "before prompt " << prompts;
  }
  EXPECT_EQ(prompts, size / 1600);
}

INSTANTIATE_TEST_SUITE_P(EveryTerminal, CallerProfiles, testing::ValuesIn(kProfiles));

}  // namespace
