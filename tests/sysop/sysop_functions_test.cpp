#include "sysop/sysop_functions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <tuple>

#include "ansi/ansi_display.h"
#include "ansi/display_beside.h"
#include "platform/byte_file.h"
#include "platform/record_bytes.h"
#include "platform/signals.h"
#include "support/caller_screen.h"
#include "support/fake_keyboard.h"
#include "support/own_art.h"
#include "term/term_fixture.h"

namespace {

using test_support::Described;
using test_support::PadArt;
using test_support::WriteFile;

// The sysop's keys, the last of which is only pressed once the file display asks for it:
// a key pressed earlier would be taken by the display's own key check.
class PromptedKeyboard final : public platform::Keyboard {
 public:
  explicit PromptedKeyboard(platform::FakeKeyboard& keys) : keys_(keys) {}
  bool KeyPressed() override { return keys_.KeyPressed() || Asked(); }
  uint8_t ReadKey() override {
    if (keys_.KeyPressed()) return keys_.ReadKey();
    if (!Asked()) return 255;
    answered_ = true;
    return 'x';
  }

 private:
  bool Asked() const {
    if (answered_) return false;
    std::string row;
    for (int x = 1; x <= 80; ++x) row += static_cast<char>(platform::Screen().CellAt(x, platform::Screen().WhereY()).character);
    return row.find("Press any key to Continue") != std::string::npos;
  }
  platform::FakeKeyboard& keys_;
  bool answered_ = false;
};

class SysopFunctionsTest : public test_support::TermFixture {
 protected:
  void SetUp() override {
    TermFixture::SetUp();
    platform::PutWord(door::ExitInfo.bytes, door::exit_info::kSecurity, 100);
    term::DoorGotoXY(1, 1);
    term::DoorWrite("The door's own screen");
    term::DoorGotoXY(10, 5);
    fossil.sent.clear();
  }
  // A hot key from the sysop, carried out inside one poll; `then` is what the sysop types
  // into the function's own prompt.
  int HotKey(uint8_t scan, const std::string& then = "") {
    keys.PressExtended(scan);
    keys.Type(then);
    return ExitCodeOf([] { term::DoorReadKey(); });
  }
  uint16_t Security() const { return platform::GetWord(door::ExitInfo.bytes, door::exit_info::kSecurity); }
};

TEST_F(SysopFunctionsTest, SecurityEntries) {
  struct Case {
    std::string keys;
    uint16_t security;
  };
  for (const Case& c : {Case{"\r", 100}, Case{"\x08\x08\x08" "250\r", 250}, Case{"\x08\x08\x08" "99999\r", 65535},
                        Case{"\x08\x08\x08" "70000\r", 65535}}) {
    platform::PutWord(door::ExitInfo.bytes, door::exit_info::kSecurity, 100);
    ASSERT_EQ(HotKey(platform::scan::kAltS, c.keys), -1) << c.keys;
    EXPECT_EQ(Security(), c.security) << c.keys;
    EXPECT_EQ(Row(1, 1, 21), "The door's own screen");
    EXPECT_EQ(Row(13, 32, 48), std::string(17, ' '));  // the box is gone
  }
}

TEST_F(SysopFunctionsTest, AnEmptiedSecurityFieldLocksTheCallerOut) {
  EXPECT_EQ(HotKey(platform::scan::kAltS, "\x08\x08\x08\r"), 1);
  EXPECT_EQ(Security(), 0);
  EXPECT_NE(fossil.sent.find(" ** Locking out User\r\n ** Locking out completed, Hanging Up!\r\n"), std::string::npos);
  std::string trace = fossil.Trace();
  EXPECT_EQ(trace.substr(trace.size() - 3), "LHD");
}

// The BBS hangs up while the security field waits for the sysop: the first time the editor
// finds no key, SIGHUP arrives. Enter comes only if the editor keeps waiting after it.
class HangupWhileWaiting final : public platform::Keyboard {
 public:
  explicit HangupWhileWaiting(platform::FakeKeyboard& keys) : keys_(keys) { EXPECT_EQ(pipe(quiet_), 0); }
  ~HangupWhileWaiting() override {
    close(quiet_[0]);
    close(quiet_[1]);
  }
  bool KeyPressed() override {
    if (keys_.KeyPressed()) return true;
    if (!raised) {
      raised = true;
      raise(SIGHUP);
    } else if (++asked_after == 3) {
      keys_.Type("\r");
    }
    return keys_.KeyPressed();
  }
  uint8_t ReadKey() override { return keys_.ReadKey(); }
  int WaitDescriptor() const override { return quiet_[0]; }
  int PollTimeoutMs() const override { return 20; }
  bool raised = false;
  int asked_after = 0;

 private:
  platform::FakeKeyboard& keys_;
  int quiet_[2] = {-1, -1};
};

TEST_F(SysopFunctionsTest, AHangupWhileTheSecurityFieldWaitsEndsTheVisit) {
  test_support::DoorSignals signals;
  HangupWhileWaiting hangup(keys);
  platform::UseKeyboard(&hangup);
  EXPECT_EQ(HotKey(platform::scan::kAltS), 1);
  ASSERT_TRUE(hangup.raised);
  EXPECT_EQ(hangup.asked_after, 0) << "the editor went on waiting for a key after the hang-up";
  EXPECT_EQ(notices.lines, std::vector<std::string>{"Carrier lost, returning to board..."});
  EXPECT_EQ(Security(), 100);
}

TEST_F(SysopFunctionsTest, DisplayingAFileToBothSidesAndBack) {
  WriteFile(dir / "ART.ANS", "\x1b[1;33mYellow art\x1b[0m\r\nline two\r\n");
  PromptedKeyboard prompted(keys);
  platform::UseKeyboard(&prompted);
  ASSERT_EQ(HotKey(platform::scan::kAltD, dir.path() + "/art.ans\r"), -1);
  // The caller got the file unchanged, then the prompt, then the screen back.
  size_t art = fossil.sent.find("\x1b[1;33mYellow art\x1b[0m\r\nline two\r\n");
  size_t prompt = fossil.sent.find("Press any key to Continue");
  ASSERT_NE(art, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(art, prompt);
  test_support::CallerScreen caller;
  caller.Feed(fossil.sent);
  EXPECT_EQ(test_support::CompareWithLocalScreen(caller, 23), "");
  EXPECT_EQ(Row(1, 1, 21), "The door's own screen");
  EXPECT_EQ(platform::Screen().WhereX(), 10);
  EXPECT_EQ(platform::Screen().WhereY(), 5);
  EXPECT_EQ(Row(25).find("Ann Smith From"), 0u);
}

TEST_F(SysopFunctionsTest, AFileThatSwitchesTheConsolesModeLeavesTheDoorsScreenAsItWas) {
  for (const char* mode : {"0", "1", "2", "3"}) {
    WriteFile(dir / "MODE.ANS", std::string("\x1b[=") + mode + "hsmall\r\n");
    PromptedKeyboard prompted(keys);
    platform::UseKeyboard(&prompted);
    ASSERT_EQ(HotKey(platform::scan::kAltD, dir.path() + "/mode.ans\r"), -1) << mode;
    const platform::TextScreen& screen = platform::Screen();
    EXPECT_EQ(screen.Columns(), 80) << mode;
    EXPECT_TRUE(screen.Colour()) << mode;
    const platform::Window& window = screen.GetWindow();
    EXPECT_EQ(std::make_tuple(window.left, window.top, window.right, window.bottom), std::make_tuple(1, 1, 80, 24))
        << mode;
    EXPECT_EQ(Row(1, 1, 21), "The door's own screen") << mode;
    EXPECT_EQ(Row(25).find("Ann Smith From"), 0u) << mode;
    EXPECT_EQ(screen.WhereX(), 10) << mode;
    EXPECT_EQ(screen.WhereY(), 5) << mode;
    platform::UseKeyboard(&keys);
  }
}

TEST_F(SysopFunctionsTest, AMissingFileIsReportedToTheSysopOnly) {
  PromptedKeyboard prompted(keys);
  platform::UseKeyboard(&prompted);
  ASSERT_EQ(HotKey(platform::scan::kAltD, dir.path() + "/nothere.txt\r"), -1);
  // The field takes the name in upper case; the lookup finds the directories whatever their case.
  std::string shown = dir.path() + "/NOTHERE.TXT";
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(notices.lines, std::vector<std::string>{"Error: " + shown + " not found"});
  EXPECT_EQ(fossil.sent.find("not found"), std::string::npos);
  EXPECT_NE(fossil.sent.find("Press any key to Continue"), std::string::npos);
}

TEST_F(SysopFunctionsTest, AnEmptyNameShowsOnlyThePrompt) {
  PromptedKeyboard prompted(keys);
  platform::UseKeyboard(&prompted);
  ASSERT_EQ(HotKey(platform::scan::kAltD, "\r"), -1);
  size_t clear = fossil.sent.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_NE(fossil.sent.find("Press any key to Continue", clear), std::string::npos);
  EXPECT_EQ(Row(1, 1, 21), "The door's own screen");
}

TEST_F(SysopFunctionsTest, StopAndPauseKeysDuringTheFile) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "block " + std::string(73 - std::to_string(i).size(), '.') + std::to_string(i) + "\r\n";
  WriteFile(dir / "LONG.TXT", text);
  term::DisablePaging();
  // The caller presses S after the first block: the display ends at the end of that block.
  CallerTypes("sx");
  char stop = 0;
  sysop::ShowFile(dir.path() + "/LONG.TXT", "S", "P", stop);
  EXPECT_EQ(stop, 'S');
  EXPECT_EQ(fossil.sent.substr(0, 80), text.substr(0, 80));
  EXPECT_EQ(fossil.sent.find(text.substr(80, 10)), std::string::npos);
  EXPECT_FALSE(term::LocalEchoOff);
  // P waits for the next key, which is dropped; the file then runs to its end.
  fossil.sent.clear();
  CallerTypes("pq");
  sysop::ShowFile(dir.path() + "/LONG.TXT", "S", "P", stop);
  EXPECT_EQ(fossil.sent, text);
  EXPECT_TRUE(fossil.incoming.empty());
}

// However far into the file, and across the pieces it is read from the disk in, every block
// but the last is 80 bytes: the prompts come every 1600 bytes of the file.
TEST_F(SysopFunctionsTest, PagingCountsBlocksOfEightyBytesThroughALongFile) {
  const size_t size = 2 * 65536 + 1000;
  WriteFile(dir / "LONG.TXT", std::string(size, 'x'));
  term::EnablePaging(20, 12);
  CallerTypes(std::string(size / 1600, 'y'));
  char stop = 0;
  sysop::ShowFile(dir.path() + "/LONG.TXT", "", "", stop);
  term::DisablePaging();
  size_t prompts = 0, file_bytes = 0, at = 0;
  for (size_t prompt; (prompt = fossil.sent.find("More [Y/s]", at)) != std::string::npos; at = prompt + 1) {
    file_bytes += static_cast<size_t>(std::count(fossil.sent.begin() + static_cast<std::ptrdiff_t>(at),
                                                 fossil.sent.begin() + static_cast<std::ptrdiff_t>(prompt), 'x'));
    ++prompts;
    ASSERT_EQ(file_bytes, prompts * 1600) << "prompt " << prompts;
  }
  EXPECT_EQ(prompts, size / 1600);
}

// Without paging the local screen is drawn on a second thread, which reads the blocks from
// the file again for itself, while they are sent: through a file many times the size of what
// is read at once it ends as a drawing of the whole file in one go would leave it. The
// drawing thread is kept busy at first, so that the reading runs far ahead of it. Each block
// of the file puts one letter in a cell of its own, so a block drawn twice, drawn from the
// wrong place or not drawn shows.
TEST_F(SysopFunctionsTest, WithoutPagingTheLocalScreenIsTheWholeFilesDrawing) {
  std::string text;
  for (int block = 0; block < 2500; ++block) {
    // Column 80 is left alone: a letter there on the last row would scroll the window.
    const int cell = block % (24 * 79);
    char place[9];
    std::snprintf(place, sizeof place, "\x1b[%02d;%02dH", 1 + cell / 79, 1 + cell % 79);
    text += place + std::string(1, static_cast<char>('A' + block / (24 * 79))) + "\x1b[" + std::string(68, '0') + "m";
  }
  ASSERT_EQ(text.size(), 2500u * 80);
  WriteFile(dir / "CELLS.ANS", text);
  std::string busy;
  for (int i = 0; busy.size() < 1000000; ++i) {
    busy += "\x1b[" + std::to_string(1 + i % 20) + ";" + std::to_string(1 + i % 70) + "H\x1b[1;3" + std::to_string(i % 8) + "m";
  }
  WriteFile(dir / "BUSY.ANS", busy);
  platform::ByteFile busy_file;
  ASSERT_EQ(busy_file.Open(dir.path() + "/BUSY.ANS"), 0);
  term::DisablePaging();
  const platform::TextScreen before = platform::Screen();
  for (size_t at = 0; at < busy.size(); at += 4096) {
    ansi::AnsiDisplayBeside(std::string_view(busy).substr(at, 4096), busy_file, at);
  }
  char stop = 0;
  sysop::ShowFile(dir.path() + "/CELLS.ANS", "", "", stop);
  EXPECT_EQ(fossil.sent, text);
  const platform::TextScreen shown = platform::Screen();
  platform::Screen() = before;
  ansi::AnsiDisplay(busy);
  ansi::AnsiDisplay(text);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(shown.CellAt(x, y), platform::Screen().CellAt(x, y)) << x << "," << y;
  }
  EXPECT_EQ(shown.CellAt(1, 1).character, 'B');
  EXPECT_EQ(shown.CellAt(79, 24).character, 'A');
}

TEST_F(SysopFunctionsTest, F1DuringTheFinalWaitEndsItWithoutChangingThePage) {
  term::StatusPage = 3;
  keys.PressExtended(platform::scan::kAltD);
  keys.Type("\r");
  keys.PressExtended(platform::scan::kF1);
  ASSERT_EQ(ExitCodeOf([] { term::DoorReadKey(); }), -1);
  EXPECT_EQ(term::StatusPage, 3);
  EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(SysopFunctionsTest, TheShellGetsTheTerminalAndTheScreenComesBack) {
  std::string marker = dir / "shell-ran";
  std::string shell = dir / "shell.sh";
  // The sysop's Ctrl+C and Ctrl+\\ at the shell reach the door too.
  WriteFile(shell, "#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\ngrep SigIgn /proc/$$/status > " + marker + "\n");
  chmod(shell.c_str(), 0755);
  setenv("COMSPEC", shell.c_str(), 1);
  test_support::DoorSignals signals;  // the door ignores SIGPIPE and notes Ctrl+C; the shell must not
  struct sigaction interrupt_before {};
  sigaction(SIGINT, nullptr, &interrupt_before);
  platform::Screen().GotoXY(1, 24);
  platform::Screen().Write("row 24 text");
  platform::Screen().GotoXY(10, 5);
  fossil.sent.clear();
  bool pushed_before_the_shell = false;
  fossil.on_push = [&] { pushed_before_the_shell |= !test_support::FileExists(marker); };
  ASSERT_EQ(HotKey(platform::scan::kAltJ), -1);
  fossil.on_push = nullptr;
  EXPECT_TRUE(pushed_before_the_shell) << "output to the caller held back while the shell ran";
  unsetenv("COMSPEC");
  ASSERT_TRUE(test_support::FileExists(marker));
  const std::string ignored = test_support::ReadFile(marker);
  ASSERT_EQ(ignored.rfind("SigIgn:", 0), 0u) << ignored;
  const unsigned long long mask = std::stoull(ignored.substr(7), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << "the shell ignores SIGPIPE: " << ignored;
  EXPECT_EQ(mask & (1ull << (SIGXFSZ - 1)), 0u) << "the shell ignores SIGXFSZ: " << ignored;
  EXPECT_EQ(mask & (1ull << (SIGINT - 1)), 0u) << "the shell ignores Ctrl+C: " << ignored;
  struct sigaction interrupt {};
  sigaction(SIGINT, nullptr, &interrupt);
  EXPECT_EQ(interrupt.sa_handler, interrupt_before.sa_handler) << "the door kept ignoring Ctrl+C after the shell";
  EXPECT_EQ(Row(1, 1, 21), "The door's own screen");
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Row(25).find("Ann Smith From"), 0u);
  EXPECT_EQ(platform::Screen().WhereX(), 10);
  EXPECT_EQ(platform::Screen().WhereY(), 5);
  // The caller got nothing but the cursor and colour codes of the restore.
  std::string sent = fossil.sent;
  for (const std::string code : {"\x1b[5;10H", "\x1b[0m", "\x1b[0;37;40m"}) {
    for (size_t at; (at = sent.find(code)) != std::string::npos;) sent.erase(at, code.size());
  }
  EXPECT_EQ(sent, "");
}

}  // namespace

namespace {

TEST_F(SysopFunctionsTest, AReadErrorEndsTheDisplayCleanly) {
  // This file opens but cannot be read from its start: the kernel answers with an I/O error.
  char stop = 0;
  sysop::ShowFile("/proc/self/mem", "S", "P", stop);
  EXPECT_EQ(stop, 0);
  EXPECT_FALSE(term::LocalEchoOff);
  EXPECT_EQ(fossil.sent, "");
  EXPECT_TRUE(notices.lines.empty());
}

}  // namespace

namespace {

// ---- Art of our own, shown with paging ---------------------------------------------------

// The prompt as it goes to the caller, from its colours to the colours after it.
const std::regex kPrompt(
    "\x1b\\[[01];3[0-7];4[0-7]m\x1b\\[0m\x1b\\[1;31;40m(\x1b\\[24;70H)?More \\[Y/s\\]"
    "\x1b\\[[0-9]+;[0-9]+H {10}\x1b\\[[0-9]+;[0-9]+H(\x1b\\[0m)?\x1b\\[[01];3[0-7];4[0-7]m\x1b\\[0m\x1b\\[[01];3[0-7];4[0-7]m");
constexpr size_t kPromptUpTo = 34;  // its colours and text, sent when it waits (the move to
                                    // column 70 of the last row aside)

std::string WithoutPrompts(const std::string& sent) { return std::regex_replace(sent, kPrompt, ""); }

// Answers each paging prompt with Y once it shows on the local screen, after noting where in
// the file it came, where it stands, and how the caller's screen compares with the local one.
class PromptAnswerer final : public platform::Keyboard {
 public:
  explicit PromptAnswerer(const test_support::FakeFossil& fossil) : fossil_(fossil) {}
  bool KeyPressed() override {
    if (!answer_ && PromptShown()) {
      answer_ = true;
      const bool moved = fossil_.sent.ends_with("\x1b[24;70HMore [Y/s]");
      points.push_back(WithoutPrompts(fossil_.sent).size() - kPromptUpTo - (moved ? 8 : 0));
      differences.push_back(CallerSeesOtherwise());
      prompt_places.push_back(PromptPlace());
    }
    return answer_;
  }
  uint8_t ReadKey() override {
    answer_ = false;
    return 'y';
  }
  std::string CallerSeesOtherwise() const {
    test_support::CallerScreen caller;
    caller.Feed(fossil_.sent);
    return test_support::CompareWithLocalScreen(caller, 24);
  }

  std::vector<size_t> points;            // file bytes sent before each prompt
  std::vector<std::string> differences;  // the screens at each prompt
  std::vector<std::pair<int, int>> prompt_places;  // column, row

 private:
  static std::string Screen() {
    std::string cells;
    for (int y = 1; y <= 24; ++y) {
      for (int x = 1; x <= 80; ++x) cells += static_cast<char>(platform::Screen().CellAt(x, y).character);
    }
    return cells;
  }
  static bool PromptShown() { return Screen().find("More [Y/s]") != std::string::npos; }
  static std::pair<int, int> PromptPlace() {
    const auto at = static_cast<int>(Screen().find("More [Y/s]"));
    return {at % 80 + 1, at / 80 + 1};
  }

  const test_support::FakeFossil& fossil_;
  bool answer_ = false;
};

class FileDisplayTest : public SysopFunctionsTest {
 protected:
  // ShowFile with paging at 20 lines from a cleared screen; what the caller was sent.
  std::string ShowPaged(const std::string& name, const std::string& file, PromptAnswerer& answerer) {
    WriteFile(dir / name, file);
    platform::UseKeyboard(&answerer);
    term::SetFore(15);
    term::SetBack(0);
    term::DoorClrScr();
    fossil.sent.clear();
    term::EnablePaging(20, 12);
    char stop = 0;
    sysop::ShowFile(dir.path() + "/" + name, "", "", stop);
    term::DisablePaging();
    platform::UseKeyboard(&keys);
    return fossil.sent;
  }
};

// Sequences cut by the page points go out whole before the prompt; the blocks go on from
// where they were, so the later prompts stay on their page points.
TEST_F(FileDisplayTest, ThePromptWaitsForTheEndOfASequence) {
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, std::string>> codes;  // a sequence and where it starts
    std::vector<size_t> points;
  };
  const std::string long_colour = "\x1b[" + std::string(170, '0') + "1;35m";
  const Case cases[] = {
      {"no sequence at the page points", {{1590, "\x1b[0;32m"}}, {1600, 3200}},
      {"a colour change", {{1596, "\x1b[1;33m"}}, {1603, 3200}},
      {"an ESC as the last byte", {{1599, "\x1b[0;36m"}, {3199, "\x1b[9;20H"}}, {1606, 3206}},
      {"a cursor move just begun", {{1598, "\x1b[5;10H"}}, {1605, 3200}},
      {"a sequence longer than a block", {{1590, long_colour}}, {1590 + long_colour.size(), 3200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string art = "\x1b[1;1H\x1b[1;37mOur courtyard";
    for (const auto& [at, code] : c.codes) {
      PadArt(art, at);
      art += code;
    }
    PadArt(art, 3300);
    PromptAnswerer answerer(fossil);
    std::string sent = ShowPaged("PAGES.ANS", art, answerer);
    EXPECT_EQ(answerer.points, c.points);
    for (const std::string& difference : answerer.differences) EXPECT_EQ(difference, "");
    EXPECT_EQ(WithoutPrompts(sent), art);
    EXPECT_EQ(answerer.CallerSeesOtherwise(), "");
  }
}

// Our own picture with a description record and comments: the prompts come after whole
// sequences, the last one in column 71 of row 24, where it would end in column 80 and
// scroll both screens: it stands in column 70 instead. Neither screen gets the record, and
// both show the same.
TEST_F(FileDisplayTest, ArtWithADescriptionRecordShowsAlikeOnBothScreens) {
  const std::string art = test_support::ThreePageArt();
  for (size_t comments : {0, 2}) {
    SCOPED_TRACE(comments);
    PromptAnswerer answerer(fossil);
    std::string sent = ShowPaged("COURT.ANS", Described(art, comments), answerer);
    EXPECT_EQ(answerer.points, (std::vector<size_t>{1603, 3204, 4803}));
    ASSERT_EQ(answerer.prompt_places.size(), 3u);
    EXPECT_EQ(answerer.prompt_places[1], std::make_pair(10, 5));
    EXPECT_EQ(answerer.prompt_places[2], std::make_pair(70, 24));
    for (const std::string& difference : answerer.differences) EXPECT_EQ(difference, "");
    EXPECT_EQ(WithoutPrompts(sent), art);
    EXPECT_EQ(answerer.CallerSeesOtherwise(), "");
    EXPECT_EQ(Row(23, 1, 7), "the end");
    EXPECT_EQ(Row(24, 70, 79), std::string(10, ' '));  // the prompt erased
    EXPECT_EQ(term::DoorWhereX(), 8);
    EXPECT_EQ(term::DoorWhereY(), 23);
  }
}

// Without a record every byte goes out, end-of-file marks and all, in the blocks as before.
TEST_F(FileDisplayTest, AFileWithoutARecordIsShownWhole) {
  std::string art = "\x1b[1;1Hmarked\x1a\r\n";
  PadArt(art, 1700);
  art += "\x1a\x1a" "SAUCE00 but not at the end" + std::string(120, '.');
  PromptAnswerer answerer(fossil);
  EXPECT_EQ(WithoutPrompts(ShowPaged("PLAIN.ANS", art, answerer)), art);
  EXPECT_EQ(answerer.points, (std::vector<size_t>{1600}));
}

// An AVATAR caller's codes carry their argument bytes, whatever they are.
TEST_F(FileDisplayTest, AnAvatarCodeCutByAPagePointGoesOutWhole) {
  door::Session.AvatarMode = true;
  struct Case {
    size_t at;
    std::string code;
  };
  for (const Case& c : {Case{1598, "\x16\x08\x05\x0a"}, Case{1599, "\x16\x01\x1b"}, Case{1597, "\x19\x1b\x40"},
                        Case{1595, "\x16\x19\x04\x1b[0m\x03"}}) {
    std::string art = "avatar art ";
    art.append(c.at - art.size(), 'a');
    art += c.code + std::string(100, 'b');
    WriteFile(dir / "AVT.AVT", art);
    fossil.sent.clear();
    CallerTypes("y");
    term::EnablePaging(20, 12);
    char stop = 0;
    sysop::ShowFile(dir.path() + "/AVT.AVT", "", "", stop);
    term::DisablePaging();
    const size_t end = c.at + c.code.size();
    EXPECT_EQ(fossil.sent.substr(0, end), art.substr(0, end)) << c.at;
    EXPECT_EQ(fossil.sent.substr(end, 2), "\x16\x01") << "the prompt's colour, after the code " << c.at;
    EXPECT_NE(fossil.sent.find("More [Y/s]", end), std::string::npos);
  }
}

}  // namespace
