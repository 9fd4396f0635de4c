// The sysop's tools on a running door, driven from a real terminal with a caller over TCP:
// the chat, the file display, the shell and the security change. What the sysop sees is
// read back from tmux, what the caller sees is the received bytes rendered by libvterm.
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "e2e/sysop_terminal.h"
#include "e2e/who_online.h"
#include "support/caller_screen.h"
#include "support/own_art.h"

namespace {

using platform_test::TmuxSession;

const char* const kBbs = R"(
log-template "RA*N.LOG" in-ra
com-port 1
sysop "Mara Quill"
caller name "Jonas Reed" city "Harrow" baud 9600 ansi time-left 45 security 100
online line 1 name "Ada Brook" baud 2400 status 0
online line 2 name "Jonas Reed" baud 9600 status 3
)";

std::string TrimRight(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The status line with its minutes left blanked out: a minute may turn during a test.
std::string WithoutMinutes(std::string status) {
  return std::regex_replace(status, std::regex("Timeleft: *[0-9]+"), "Timeleft: #");
}

// Words of varying length, numbered so that every one is unique.
std::vector<std::string> Words(const std::string& prefix, size_t count) {
  std::vector<std::string> words;
  for (size_t i = 0; i < count; ++i) words.push_back(prefix + std::to_string(i) + std::string(i % 7, 'a' + i % 26));
  return words;
}

std::string Joined(const std::vector<std::string>& words, size_t from = 0) {
  std::string text;
  for (size_t i = from; i < words.size(); ++i) text += (i > from ? " " : "") + words[i];
  return text;
}

class SysopToolsTest : public e2e::SysopTerminalTest {
 protected:
  SysopToolsTest() : SysopTerminalTest(kBbs) {}

  // Both screens with the list and its prompt drawn, as they stand before a tool is used.
  struct Screens {
    std::vector<std::string> sysop, caller;  // rows 1-25 and 1-24, trailing blanks cut
    int sysop_x, sysop_y, caller_x, caller_y;
  };

  void StartAtList(const std::string& environment = "") {
    Start(environment);
    ASSERT_TRUE(RowShows(23, "Relist users online"));
    ASSERT_TRUE(RowShows(25, "Jonas Reed From Harrow"));
    Pump(300);
    before = Now();
  }
  // Feeds what the caller received since the last call into the caller's screen.
  bool Pump(int ms = 50) {
    bool open = caller->Read(ms);
    screen.Feed(std::string_view(caller->received).substr(fed));
    fed = caller->received.size();
    return open;
  }
  std::vector<std::string> SysopRows() const {
    std::vector<std::string> rows;
    std::string capture = tmux->Capture();
    for (size_t at = 0; rows.size() < 25 && at <= capture.size();) {
      size_t end = capture.find('\n', at);
      if (end == std::string::npos) end = capture.size();
      rows.push_back(TrimRight(capture.substr(at, end - at)));
      at = end + 1;
    }
    rows.resize(25);
    return rows;
  }
  std::string CallerRow(int y) const { return TrimRight(screen.RowText(y)); }
  Screens Now() const {
    Screens now;
    now.sysop = SysopRows();
    for (int y = 1; y <= 24; ++y) now.caller.push_back(CallerRow(y));
    now.sysop_x = std::stoi(tmux->Show("#{cursor_x}")) + 1;
    now.sysop_y = std::stoi(tmux->Show("#{cursor_y}")) + 1;
    now.caller_x = screen.CursorX();
    now.caller_y = screen.CursorY();
    return now;
  }
  // The first of rows first..last where the two screens show different text, or empty.
  std::string RowsDiffer(int first, int last) const {
    std::vector<std::string> sysop = SysopRows();
    for (int y = first; y <= last; ++y) {
      if (sysop[y - 1] != CallerRow(y)) {
        return "row " + std::to_string(y) + ":\n sysop  [" + sysop[y - 1] + "]\n caller [" + CallerRow(y) + "]";
      }
    }
    return {};
  }
  // Polls until both screens show the same text over rows first..last and `also` holds.
  std::string WaitForAgreement(int first, int last, const std::function<bool()>& also = [] { return true; }) {
    std::string difference;
    TmuxSession::WaitFor([&] {
      Pump(20);
      difference = RowsDiffer(first, last);
      if (difference.empty() && !also()) difference = "screens agree, but not yet as expected";
      return difference.empty();
    });
    return difference;
  }
  // Both screens back as `before`: rows 1-23, the cursor, and the status line.
  void ExpectBackAsBefore() {
    TmuxSession::WaitFor([&] {
      Pump(20);
      Screens now = Now();
      return now.caller == before.caller && now.sysop_x == before.sysop_x && now.sysop_y == before.sysop_y &&
             std::equal(before.sysop.begin(), before.sysop.begin() + 23, now.sysop.begin());
    });
    Screens now = Now();
    for (int y = 1; y <= 23; ++y) {
      EXPECT_EQ(now.sysop[y - 1], before.sysop[y - 1]) << "sysop row " << y;
      EXPECT_EQ(now.caller[y - 1], before.caller[y - 1]) << "caller row " << y;
    }
    EXPECT_EQ(WithoutMinutes(now.sysop[24]), WithoutMinutes(before.sysop[24]));
    EXPECT_EQ(std::make_pair(now.sysop_x, now.sysop_y), std::make_pair(before.sysop_x, before.sysop_y));
    EXPECT_EQ(std::make_pair(now.caller_x, now.caller_y), std::make_pair(before.caller_x, before.caller_y));
  }

  test_support::CallerScreen screen{24, 80};
  size_t fed = 0;
  Screens before{};
};

// The words a chat window shows, rows top..bottom, in order; its frame stays in place.
std::vector<std::string> WindowWords(const std::vector<std::string>& rows, int top, int bottom) {
  const std::string block = "\u2588";
  std::vector<std::string> words;
  for (int y = top; y <= bottom; ++y) {
    const std::string& row = rows[y - 1];
    bool framed = row.size() >= 2 * block.size() && row.starts_with(block) && row.ends_with(block);
    EXPECT_TRUE(framed) << "row " << y << ": " << row;
    if (!framed) continue;
    std::istringstream in(row.substr(block.size(), row.size() - 2 * block.size()));
    for (std::string word; in >> word;) words.push_back(word);
  }
  return words;
}

// The window holds the latest words whole, the earliest scrolled away.
void ExpectTailOf(const std::vector<std::string>& shown, const std::vector<std::string>& typed, const char* who) {
  ASSERT_FALSE(shown.empty()) << who;
  ASSERT_LT(shown.size(), typed.size()) << who << ": the window did not scroll";
  std::vector<std::string> tail(typed.end() - static_cast<long>(shown.size()), typed.end());
  EXPECT_EQ(Joined(shown), Joined(tail)) << who;
}

TEST_F(SysopToolsTest, ChatOnBothScreensThenBothComeBack) {
  StartAtList();
  tmux->SendKeys({"M-c"});
  ASSERT_EQ(WaitForAgreement(1, 23, [&] { return SysopRows()[1].find("Inline Chatter") != std::string::npos; }),
            "");
  EXPECT_NE(SysopRows()[4].find("[Mara Quill]"), std::string::npos);
  EXPECT_NE(SysopRows()[14].find("[Jonas Reed]"), std::string::npos);

  // Enough for each window to wrap many times and scroll by a few rows.
  std::vector<std::string> sysop_words = Words("s", 90), caller_words = Words("c", 90);
  tmux->SendKeys({"-l", Joined(sysop_words)});
  EXPECT_EQ(WaitForAgreement(1, 23, [&] {
              auto words = WindowWords(SysopRows(), 6, 12);
              return !words.empty() && words.back() == sysop_words.back();
            }),
            "");
  caller->Send(Joined(caller_words));
  EXPECT_EQ(WaitForAgreement(1, 23, [&] {
              auto words = WindowWords(SysopRows(), 16, 22);
              return !words.empty() && words.back() == caller_words.back();
            }),
            "");
  std::vector<std::string> rows = SysopRows();
  ExpectTailOf(WindowWords(rows, 6, 12), sysop_words, "sysop's window");
  ExpectTailOf(WindowWords(rows, 16, 22), caller_words, "caller's window");
  // The caller typed last: the cursor stands after the caller's text on both sides.
  Screens now = Now();
  EXPECT_EQ(std::make_pair(now.sysop_x, now.sysop_y), std::make_pair(now.caller_x, now.caller_y));
  EXPECT_GE(now.caller_y, 16);
  EXPECT_LE(now.caller_y, 22);

  tmux->SendKeys({"Escape"});
  ExpectBackAsBefore();
}

// A terminal's colour number (ANSI order, 8-15 the bright ones) as the PC numbers it.
int PcColour(int ansi) {
  constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPc[ansi & 7] + (ansi & 8);
}

// An ANSI picture in colours, with cursor moves and block glyphs; one cursor move and one
// colour change are cut by the 80-byte blocks the file is sent in.
std::string AnsiArt() {
  std::string art = "\x1b[0;1;33m  Brindlecourt gallery\r\n\x1b[0;34m";
  auto pad_to = [&](size_t size, char glyph) { art.append(size - art.size(), glyph); };
  pad_to(77, '\xB0');
  art += "\x1b[14;10H";  // bytes 77-84
  art += "\xDB\xDB\xDBMARK\x1b[1;36m\xB1\xB1\xB2\xB2";
  pad_to(157, '\xDC');
  art += "\x1b[1;31;42m";  // bytes 157-166
  art += std::string(12, '\xDF') + "\x1b[0m";
  for (int row = 3; row <= 12; ++row) {
    art += "\x1b[" + std::to_string(row) + ";" + std::to_string(4 * row) + "H\x1b[" + std::to_string(30 + row % 8) +
           (row % 2 ? ";1" : "") + "m" + std::string(row + 6, row % 3 ? '\xDB' : '\xB2') + "\x1b[0m \xDC\xDF";
  }
  art += "\x1b[16;1H\x1b[0;35;47m" + std::string(70, '\xB1') + "\x1b[0m\r\n\x1b[1;32mthe end\x1b[0m";
  return art;
}

TEST_F(SysopToolsTest, AnAnsiFileShowsAlikeOnBothScreensThenBothComeBack) {
  std::string art = AnsiArt();
  ASSERT_LT(art.size(), 1600u);  // no paging prompt
  test_support::WriteFile(bbs.line + "/gallery.ans", art);
  StartAtList();
  tmux->SendKeys({"M-d"});
  ASSERT_TRUE(RowShows(11, "Enter Filename To Display"));
  tmux->SendKeys({"-l", "gallery.ans"});
  EXPECT_TRUE(RowShows(12, "GALLERY.ANS"));
  Pump(100);
  EXPECT_EQ(caller->received.find("Filename"), std::string::npos);  // the prompt is the sysop's alone
  tmux->SendKeys({"Enter"});
  ASSERT_EQ(WaitForAgreement(1, 23, [&] { return SysopRows()[17].find("Press any key to Continue") == 0; }), "");
  std::vector<std::string> rows = SysopRows();
  EXPECT_EQ(rows[0], "  Brindlecourt gallery");
  EXPECT_NE(rows[13].find("         \u2588\u2588\u2588MARK\u2592\u2592\u2593\u2593\u2584"), std::string::npos) << rows[13];
  std::string shade;
  for (int i = 0; i < 70; ++i) shade += "\u2592";
  EXPECT_EQ(rows[15], shade);
  EXPECT_EQ(rows[16], "the end");
  // The colours of the picture agree too.
  auto sysop_cells = platform_test::ParseCapture(tmux->Capture(true));
  for (int y = 1; y <= 17; ++y) {
    for (int x = 1; x <= 80; ++x) {
      test_support::CallerCell want = screen.Cell(x, y);
      if (want.code_point == ' ') continue;
      ASSERT_LT(static_cast<size_t>(x - 1), sysop_cells[y - 1].size()) << x << "," << y;
      const platform_test::CapturedCell& got = sysop_cells[y - 1][x - 1];
      int fore = got.foreground < 0 ? 7 : PcColour(got.foreground) + (got.bold && got.foreground < 8 ? 8 : 0);
      int back = got.background < 0 ? 0 : PcColour(got.background);
      EXPECT_EQ(std::make_pair(fore, back), std::make_pair(want.foreground, want.background)) << x << "," << y;
    }
  }
  caller->Send("x");
  ExpectBackAsBefore();
}

// Our own art of three pages with a description record and comments: at each prompt and
// after the last, both screens show the same, the prompt stands where the file's own
// sequences left the cursor, and neither screen gets the record.
TEST_F(SysopToolsTest, PagedArtWithADescriptionRecordShowsAlikeAtEveryPrompt) {
  test_support::WriteFile(bbs.line + "/court.ans", test_support::Described(test_support::ThreePageArt(), 2));
  StartAtList();
  tmux->SendKeys({"M-d"});
  ASSERT_TRUE(RowShows(11, "Enter Filename To Display"));
  tmux->SendKeys({"-l", "court.ans"});
  tmux->SendKeys({"Enter"});
  // Where the file's sequences leave the cursor: somewhere in the rows for the first, then
  // the two moves that the page points cut.
  // The last would end in column 80 of row 24 and scroll both screens: it stands a column left.
  const std::pair<int, int> prompts[] = {{0, 0}, {5, 10}, {24, 70}};  // row, column; 0: any
  auto prompt_at = [&] {
    std::vector<std::string> rows = SysopRows();
    for (int y = 1; y <= 24; ++y) {
      const std::string& text = rows[y - 1];
      if (size_t at = text.find("More [Y/s]"); at != std::string::npos) {
        // The row is UTF-8: the column counts characters, not bytes.
        int column = 1;
        for (size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        return std::make_pair(y, column);
      }
    }
    return std::make_pair(0, 0);
  };
  for (const auto& [row, column] : prompts) {
    SCOPED_TRACE(row);
    ASSERT_EQ(WaitForAgreement(1, 24, [&] { return prompt_at().first != 0; }), "");
    if (row != 0) {
      EXPECT_EQ(prompt_at(), std::make_pair(row, column));
    }
    const std::pair<int, int> here = prompt_at();
    caller->Send("y");
    EXPECT_TRUE(TmuxSession::WaitFor([&] { return prompt_at() != here; }));
  }
  ASSERT_EQ(WaitForAgreement(1, 23, [&] { return SysopRows()[23].find("Press any key to Continue") == 0; }), "");
  EXPECT_EQ(SysopRows()[22], "the end");
  for (const char* junk : {"SAUCE", "COMNT", "\x1a"}) EXPECT_EQ(caller->received.find(junk), std::string::npos) << junk;
  for (const std::string& row : SysopRows()) EXPECT_EQ(row.find("SAUCE"), std::string::npos) << row;
  caller->Send("x");
  ExpectBackAsBefore();
}

// A refusal in the send dialogue shows on the sysop's screen as on the caller's while its
// pause runs, before the list comes back.
TEST_F(SysopToolsTest, ARefusalShowsOnBothScreensDuringItsPause) {
  Start("", false, "/MSG");
  ASSERT_TRUE(RowShows(23, "Send an online Message"));
  const std::string refusal = "Nobody is currently Online in line 9 !";
  caller->Send("M");
  ASSERT_TRUE(caller->ReadUntil("Line to send message to:"));
  caller->Send("9\r");
  ASSERT_TRUE(caller->ReadUntil(refusal));
  const size_t end = caller->received.find(refusal) + refusal.size();
  EXPECT_TRUE(RowShows(23, refusal)) << Row(23);
  caller->Read(0);
  EXPECT_EQ(caller->received.size(), end) << "the list came back before the sysop saw the refusal";
}

TEST_F(SysopToolsTest, TheShellGivesTheSysopsScreenBackAndSendsTheCallerNothing) {
  // The shell stays until the test lets it go, so that its screen can be looked at.
  std::string shell = bbs.dir / "shell.sh";
  test_support::WriteFile(shell, "#!/bin/sh\necho \"$@\" > " + (bbs.dir / "shell-ran") + "\nwhile [ ! -e " +
                                     (bbs.dir / "go") + " ]; do sleep 0.02; done\n");
  chmod(shell.c_str(), 0755);
  StartAtList("COMSPEC=" + shell);
  size_t sent_before = caller->received.size();
  tmux->SendKeys({"M-j"});
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return test_support::FileExists(bbs.dir / "shell-ran"); }));
  EXPECT_TRUE(tmux->WaitForText("Type EXIT to get back to door..."));
  test_support::WriteFile(bbs.dir / "go", "");
  ExpectBackAsBefore();
  EXPECT_EQ(test_support::ReadFile(bbs.dir / "shell-ran"), "\n");  // an interactive shell: no command line
  std::vector<std::string> rows = SysopRows();
  EXPECT_EQ(rows[23], "");
  Pump(300);
  std::string during = caller->received.substr(sent_before);
  EXPECT_EQ(std::regex_replace(during, std::regex("\x1b\\[[0-9;]*[Hfm]"), ""), "");
}

TEST_F(SysopToolsTest, AnEmptiedSecurityFieldLocksTheCallerOut) {
  StartAtList();
  size_t sent_before = caller->received.size();
  tmux->SendKeys({"M-s"});
  ASSERT_TRUE(RowShows(10, "UserSecurity"));
  EXPECT_TRUE(RowShows(13, "100"));
  tmux->SendKeys({"BSpace", "BSpace", "BSpace"});
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return Row(13).find("100") == std::string::npos; }));
  Pump(100);
  EXPECT_EQ(caller->received.size(), sent_before);  // the box is the sysop's alone
  tmux->SendKeys({"Enter"});
  EXPECT_TRUE(caller->ReadUntil(" ** Locking out completed, Hanging Up!"));
  std::string told = caller->received.substr(sent_before);
  EXPECT_LT(told.find(" ** Locking out User"), told.find(" ** Locking out completed, Hanging Up!"));
  EXPECT_FALSE(caller->Read(3000));  // the line was dropped
  EXPECT_EQ(ExitCode(), "1\n");
  std::string record = bbs.LineFile("EXITINFO.BBS");
  ASSERT_EQ(record.size(), 2363u);
  EXPECT_EQ(static_cast<uint8_t>(record[691]) | static_cast<uint8_t>(record[692]) << 8, 0);
  std::vector<std::string> log = e2e::LogTexts(bbs.RaFile("RA2.LOG"), "RA02");
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log.back().ends_with("User disconnected after lockout message")) << log.back();
}

}  // namespace
