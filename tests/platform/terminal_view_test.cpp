/*
 * Checks the drawn local screen at three distances: the plain mappings of attributes, cursor
 * shapes and link settings; a view in this process that writes to a pseudo-terminal or pipe put in
 * place of standard output; and a probe, this same test binary run again under tmux, whose
 * picture, terminal modes and exit code are read from outside. The tmux tests steer the probe with
 * keys and signals and hear from it through a report file. The two sides run unsynchronised, so a
 * test waits for a text or a report before it acts on what should follow.
 */
#include "platform/terminal_view.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_keyboard.h"
#include "platform/local_console.h"
#include "pseudo_terminal.h"
#include "support/test_support.h"
#include "support/tmux_session.h"
#include "view_probe.h"

namespace platform {
namespace {

using terminal_view::CursorVisibility;
using terminal_view::HostStyle;
using terminal_view::StyleOf;
using platform_test::DescriptorSwap;
using platform_test::ProbeMode;
using platform_test::PseudoTerminal;
using platform_test::Report;
using platform_test::TmuxSession;
using test_support::FileExists;
using test_support::ReadFile;
using test_support::TempDir;

// Under tmux: the prepared screen; 'n' changes it (cursor hidden, a sysop notice), 'b'
// rings the bell, 's' runs PROBE_CHILD, 'w' writes for a second without waiting, 'c'
// crashes in the way PROBE_MODE says, 'q' ends.
TEST(Probe, Screen) {
  std::string mode = ProbeMode();
  if (mode.empty()) GTEST_SKIP() << "runs only under tmux, from the tests below";
  // Filled before Start, which draws at once, so the first picture already has the text the tests
  // wait for.
  platform_test::PrepareProbeScreen();
  terminal_view::Start();
  HostKeyboard keys;
  keys.Start();
  // Written after the view and the keyboard have started, so a test that has read it can send keys
  // or a signal to this pid without coming too early.
  Report("pid " + std::to_string(getpid()) + "\n");
  // The crash tests look for this notice on the normal screen afterwards. The drawing tests run in
  // mode "screen" and do without it.
  if (mode != "screen") SysopNotice("Notice before the crash");
  // At most 3000 waits of 10 ms: without keys the probe ends by itself after about 30 seconds,
  // even if the test that started it is gone.
  for (int polls = 0; polls < 3000; ++polls) {
    pollfd fd = {keys.WaitDescriptor(), POLLIN, 0};
    poll(&fd, 1, 10);
    platform::NoteKeyboardWake(keys, fd.revents);
    if (!keys.KeyPressed()) continue;
    uint8_t key = keys.ReadKey();
    if (key == 'q') break;
    if (key == 'n') {
      // The full window makes row 10 count from the top of the screen; the test finds the notice
      // at index 9 of its captured lines.
      Screen().SetWindow(1, 1, 80, 25);
      Screen().GotoXY(1, 10);
      Screen().SetCursorShape(CursorShape{0x20, 0});
      SysopNotice("second phase notice");
    }
    if (key == 'b') Screen().WriteChar(7);
    if (key == 's') {  // a child program, as the sysop's shell runs
      // The view starts before the keyboard, so the keyboard lets go first and comes back last.
      // The same nesting holds for the two Stop calls at the end. The child must run between the
      // two halves to find the terminal in its normal modes.
      keys.Suspend();
      terminal_view::Suspend();
      int ignored = std::system(std::getenv("PROBE_CHILD"));
      (void)ignored;
      terminal_view::Resume();
      keys.Resume();
    }
    if (key == 'w') {  // long output with no wait for a key, then a pause without drawing
      timespec start{}, now{};
      clock_gettime(CLOCK_MONOTONIC, &start);
      // Keeps the output within rows 5 to 24, away from the title at the top and the mark in row
      // 25.
      Screen().SetWindow(1, 5, 80, 24);
      for (int line = 1;; ++line) {
        for (char c : "output line " + std::to_string(line) + "\r\n") {
          Screen().WriteChar(static_cast<uint8_t>(c));
          // This loop does not ask for a key until the second is over, so the drawing during the
          // output hangs on this call.
          terminal_view::DrawIfDue();
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        // A whole second: a turn of the seconds count alone may come at once.
        long elapsed_ms = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1'000'000L;
        // The nanosecond part may be negative and corrects the seconds: from 5.9 s to 6.1 s it is
        // 1000 - 800 = 200 ms, and the output goes on.
        if (elapsed_ms >= 1000) break;
      }
      Report("output done\n");
      sleep(2);
    }
    if (key == 'c') {
      if (mode == "segv") {
        // The outer volatile makes the compiler load the pointer instead of knowing it is null,
        // and the inner one keeps it from dropping the store.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
      }
      if (mode == "abort") std::abort();
    }
  }
  keys.Stop();
  terminal_view::Stop();
}

// An attribute holds the foreground in bits 0 to 2, brightness in bit 3, the background in bits 4
// to 6 and blinking in bit 7. The PC counts blue as 1 and red as 4, curses the other way round, so
// the colours are translated and not copied. 0x4A is bright green on red: with eight colours green
// and bold, with sixteen colour 8 + 2 = 10 and no bold.
TEST(TerminalView, StylesOfPcAttributes) {
  struct Case {
    uint8_t attribute;
    HostStyle eight, sixteen;
  };
  const Case cases[] = {
      {0x07, {COLOR_WHITE, COLOR_BLACK}, {COLOR_WHITE, COLOR_BLACK}},
      {0x01, {COLOR_BLUE, COLOR_BLACK}, {COLOR_BLUE, COLOR_BLACK}},
      {0x04, {COLOR_RED, COLOR_BLACK}, {COLOR_RED, COLOR_BLACK}},
      {0x03, {COLOR_CYAN, COLOR_BLACK}, {COLOR_CYAN, COLOR_BLACK}},
      {0x06, {COLOR_YELLOW, COLOR_BLACK}, {COLOR_YELLOW, COLOR_BLACK}},  // brown
      {0x05, {COLOR_MAGENTA, COLOR_BLACK}, {COLOR_MAGENTA, COLOR_BLACK}},
      {0x08, {COLOR_BLACK, COLOR_BLACK, true}, {8 + COLOR_BLACK, COLOR_BLACK}},  // dark grey
      {0x09, {COLOR_BLUE, COLOR_BLACK, true}, {8 + COLOR_BLUE, COLOR_BLACK}},
      {0x0C, {COLOR_RED, COLOR_BLACK, true}, {8 + COLOR_RED, COLOR_BLACK}},
      {0x0E, {COLOR_YELLOW, COLOR_BLACK, true}, {8 + COLOR_YELLOW, COLOR_BLACK}},
      {0x1F, {COLOR_WHITE, COLOR_BLUE, true}, {8 + COLOR_WHITE, COLOR_BLUE}},
      {0x4A, {COLOR_GREEN, COLOR_RED, true}, {8 + COLOR_GREEN, COLOR_RED}},
      {0x30, {COLOR_BLACK, COLOR_CYAN}, {COLOR_BLACK, COLOR_CYAN}},
      {0x70, {COLOR_BLACK, COLOR_WHITE}, {COLOR_BLACK, COLOR_WHITE}},
      {0x8C, {COLOR_RED, COLOR_BLACK, true, true}, {8 + COLOR_RED, COLOR_BLACK, false, true}},
      {0xF1, {COLOR_BLUE, COLOR_WHITE, false, true}, {COLOR_BLUE, COLOR_WHITE, false, true}},
  };
  for (const Case& c : cases) {
    // The cast prints a number; a uint8_t would come out as a character.
    EXPECT_EQ(StyleOf(c.attribute, false), c.eight) << std::hex << int(c.attribute);
    EXPECT_EQ(StyleOf(c.attribute, true), c.sixteen) << std::hex << int(c.attribute);
  }
}

TEST(TerminalView, CursorVisibilityFollowsTheShape) {
  struct Case {
    CursorShape shape;
    int visibility;
  };
  const Case cases[] = {
      {{6, 7}, 1},     // underline
      {{4, 7}, 1},     // half block
      {{0, 7}, 2},     // full block
      {{1, 7}, 2},
      {{0x20, 0}, 0},  // hidden
      {{0x26, 7}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CursorVisibility(c.shape), c.visibility) << int(c.shape.start);
  }
}

// Clears FOSSIL_COM1..9 and TERM for a test and puts them back after.
class EnvironmentScope {
 public:
  EnvironmentScope() {
    for (const std::string& name : Names()) {
      const char* value = std::getenv(name.c_str());
      // Copied before the unsetenv below, after which the pointer from getenv may no longer be
      // good. An empty value is saved too, so it comes back as empty and not as unset.
      if (value != nullptr) saved_[name] = value;
      unsetenv(name.c_str());
    }
  }
  ~EnvironmentScope() {
    for (const std::string& name : Names()) {
      auto it = saved_.find(name);
      if (it != saved_.end()) {
        setenv(name.c_str(), it->second.c_str(), 1);
      } else {
        // A variable that was absent at the start is removed again, so a value set by the test
        // does not reach the next one.
        unsetenv(name.c_str());
      }
    }
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  // Covers the upper-case names 1 to 9. A test that sets another spelling, such as FOSSIL_COM256,
  // has to unset it itself.
  static std::vector<std::string> Names() {
    std::vector<std::string> names = {"TERM"};
    for (int port = 1; port <= 9; ++port) names.push_back("FOSSIL_COM" + std::to_string(port));
    return names;
  }
  std::map<std::string, std::string> saved_;
};

// The descriptor asked about and the one in the setting have different numbers in the matching
// rows, so the answer has to come from the file or device behind them. The two ends of the socket
// pair are separate files, which is why the far end is not the link. Values without a usable
// descriptor, such as "fd:" or a number that is not open, must give false.
TEST(TerminalView, TellsTheCallersLink) {
  EnvironmentScope environment;
  int link[2], other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, link), 0);
  ASSERT_EQ(pipe(other), 0);
  int link_copy = dup(link[1]);  // the same open file under another number
  int null_device = open("/dev/null", O_WRONLY);
  std::string copy = std::to_string(link_copy);
  struct Case {
    const char* name;
    std::string value;
    int fd;
    bool link;
  };
  const Case cases[] = {
      {"FOSSIL_COM1", "fd:" + copy, link[1], true},
      {"FOSSIL_COM1", "fd:" + copy + ":telnet", link[1], true},
      {"FOSSIL_COM8", "fd:" + copy, link[1], true},
      {"fossil_com1", "fd:" + copy, link[1], true},  // the driver ignores the case too
      {"Fossil_Com12", "fd:" + copy, link[1], true},
      {"FOSSIL_COM256", "fd:" + copy, link[1], true},  // a port byte of 0
      {"FOSSIL_COM257", "fd:" + copy, link[1], false},  // no port byte names it
      {"FOSSIL_COM01", "fd:" + copy, link[1], false},   // nor this spelling
      {"FOSSIL_COM1", "fd:" + std::to_string(other[1]), link[1], false},
      {"FOSSIL_COM1", "fd:" + copy, link[0], false},  // the BBS's end of the connection
      {"FOSSIL_COM2", "/dev/null", null_device, true},  // the same device
      {"FOSSIL_COM2", "/dev/zero", null_device, false},
      {"FOSSIL_COM1", "listen:127.0.0.1:2323", link[1], false},
      {"FOSSIL_COM1", "fd:", link[1], false},
      {"FOSSIL_COM1", "fd:x" + copy, link[1], false},
      {"FOSSIL_COM1", "fd:999999", link[1], false},
  };
  for (const Case& c : cases) {
    setenv(c.name, c.value.c_str(), 1);
    EXPECT_EQ(terminal_view::IsCallersLink(c.fd), c.link) << c.name << "=" << c.value;
    // Leaves one setting at a time in force, so a row cannot pass or fail through the row before
    // it.
    unsetenv(c.name);
  }
  EXPECT_FALSE(terminal_view::IsCallersLink(link[1]));  // no setting at all
  for (int fd : {link[0], link[1], other[0], other[1], link_copy, null_device}) close(fd);
}

TEST(TerminalView, HeadlessOnTheCallersLink) {
  EnvironmentScope environment;
  setenv("TERM", "xterm-256color", 1);
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  DescriptorSwap output(STDOUT_FILENO, terminal.slave());
  // The settings name this duplicate while the view looks at standard output, two numbers for one
  // terminal.
  int link_copy = dup(terminal.slave());
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"FOSSIL_COM1", "fd:" + std::to_string(link_copy)},
      {"FOSSIL_COM4", "fd:" + std::to_string(link_copy) + ":telnet"},
      {"FOSSIL_COM2", terminal.slave_path()},
  };
  // Failures are gathered and reported after the restore: while the swap lasts, a message from
  // GoogleTest would land in the pseudo-terminal and be counted as drawing. The later tests that
  // swap standard output keep results in variables for the same reason.
  std::vector<std::string> failures;
  platform_test::PrepareProbeScreen();
  for (const Case& c : cases) {
    setenv(c.name, c.value.c_str(), 1);
    terminal_view::Start();
    bool active = terminal_view::Active();
    terminal_view::DrawNow();
    terminal_view::Stop();
    // Read after Stop, so that anything written on the way out counts as well.
    std::string written = terminal.Drain();
    if (active || !written.empty()) failures.push_back(std::string(c.name) + "=" + c.value);
    unsetenv(c.name);
  }
  output.Restore();
  close(link_copy);
  // The message is built only on failure, so front is not called on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST(TerminalView, HeadlessWhenStandardOutputIsNoTerminal) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  DescriptorSwap output(STDOUT_FILENO, out[1]);
  platform_test::PrepareProbeScreen();
  terminal_view::Start();
  bool active = terminal_view::Active();
  // Gives the two drawing calls below a change they could show.
  Screen().Write("more");
  terminal_view::DrawNow();
  terminal_view::DrawIfDue();
  terminal_view::Stop();
  output.Restore();
  close(out[1]);
  // Keeps the read from hanging if a copy of the write end is still open. It then gives -1, or 0
  // at the end of the pipe; one stray byte would give 1 and fail the check.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  char byte;
  ssize_t n = read(out[0], &byte, 1);
  close(out[0]);
  EXPECT_FALSE(active);
  EXPECT_LE(n, 0) << "something was written to standard output";
}

TEST(TerminalView, DrawsOnATerminalAndGivesItBack) {
  EnvironmentScope environment;
  setenv("TERM", "xterm-256color", 1);
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  DescriptorSwap output(STDOUT_FILENO, terminal.slave());
  platform_test::PrepareProbeScreen();
  terminal_view::Start();
  bool active = terminal_view::Active();
  // Each Drain separates one step's output from the next: the start, the change, the idle drawing,
  // the stop and the second stop.
  std::string drawn = terminal.Drain();
  // The screen holds PC code page bytes, and the terminal must get the same characters as UTF-8,
  // which is what the search below looks for.
  Screen().Write("\xC9\xCD\xBB");  // ╔═╗
  terminal_view::DrawNow();
  std::string change = terminal.Drain();
  terminal_view::DrawNow();  // nothing changed since
  std::string nothing = terminal.Drain();
  terminal_view::Stop();
  std::string ended = terminal.Drain();
  bool modes_back = terminal.ModesAsFound();
  terminal_view::Stop();  // a second time: nothing more
  std::string again = terminal.Drain();
  output.Restore();

  EXPECT_TRUE(active);
  EXPECT_NE(drawn.find("\x1b[?1049h"), std::string::npos);  // the alternate screen
  EXPECT_NE(drawn.find("┌──┐"), std::string::npos);
  EXPECT_NE(drawn.find("│ä█│"), std::string::npos);
  EXPECT_NE(change.find("╔═╗"), std::string::npos);
  EXPECT_EQ(change.find("Brindle"), std::string::npos) << "only the change is drawn";
  EXPECT_EQ(nothing, "");
  EXPECT_NE(ended.find("\x1b[?1049l"), std::string::npos);
  EXPECT_TRUE(modes_back);
  EXPECT_EQ(again, "");
}

// The two halves differ in where standard error goes. On the terminal that shows the screen, a
// notice has to wait until the view has stopped; in a pipe it harms no picture and must arrive at
// once.
TEST(TerminalView, NoticesWaitOnlyWhenTheyWouldGarbleTheScreen) {
  EnvironmentScope environment;
  setenv("TERM", "xterm-256color", 1);
  {
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    DescriptorSwap output(STDOUT_FILENO, terminal.slave());
    DescriptorSwap errors(STDERR_FILENO, terminal.slave());
    ResetScreen();
    terminal_view::Start();
    terminal.Drain();
    SysopNotice("Error writing log!");
    terminal_view::DrawNow();
    std::string while_drawn = terminal.Drain();
    terminal_view::Stop();
    std::string after = terminal.Drain();
    errors.Restore();
    output.Restore();
    // On the drawn screen the notice is a row of the local screen, never a stray line.
    size_t leave = after.find("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos);
    EXPECT_EQ(while_drawn.find("Error writing log!\n"), std::string::npos);
    // The search starts at the sequence that leaves the alternate screen, so a copy of the notice
    // drawn as a screen row before it does not count. The CR before the LF is added by the
    // terminal's normal output processing, which is therefore back in force.
    EXPECT_NE(after.find("Error writing log!\r\n", leave), std::string::npos);
  }
  {
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    DescriptorSwap output(STDOUT_FILENO, terminal.slave());
    DescriptorSwap errors(STDERR_FILENO, err[1]);
    ResetScreen();
    terminal_view::Start();
    SysopNotice("Carrier lost, returning to board...");
    char got[64] = {};
    // Read while the view is still up, since a notice held back until Stop would come too late.
    // Without blocking, a missing notice gives -1, which becomes an empty string below and fails
    // the comparison instead of hanging the test.
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    ssize_t n = read(err[0], got, sizeof got - 1);
    terminal_view::Stop();
    errors.Restore();
    output.Restore();
    close(err[0]);
    close(err[1]);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0),
              "Carrier lost, returning to board...\n");
  }
}

// The probe under tmux, wrapped so that the test sees the terminal's modes before and
// after it and how it ended.
class ViewUnderTmux : public ::testing::Test {
 protected:
  // Builds one shell line: save the modes, run the probe with its settings in the environment,
  // print its exit status, save the modes again, and sleep so that the session stays open for
  // captures. The child's command travels inside single quotes, so it must not contain one. The
  // child saves the modes it finds, prints a text and then waits for the file "go".
  std::string Command(const std::string& mode, const std::string& term,
                      const std::string& filter = "Probe.Screen") {
    std::string child = "stty -g > " + dir_ / "during" + "; echo child ran; " +
                        "while [ ! -e " + dir_ / "go" + " ]; do sleep 0.05; done";
    return "stty -g > " + dir_ / "before" + "; env PROBE_MODE=" + mode +
           " PROBE_OUT=" + dir_ / "out" + " PROBE_CHILD='" + child + "' TERM=" + term + " " +
           platform_test::TestBinary() + " --gtest_filter=" + filter + "; echo \"AFTER rc=$?\"; " +
           "stty -g > " + dir_ / "after" + "; sleep 60";
  }
  // Looks for the text anywhere in the file, so a report left from an earlier round would match at
  // once; the tests that loop remove the file first.
  bool WaitForReport(const std::string& text) {
    return TmuxSession::WaitFor([&] { return ReadFile(dir_ / "out").find(text) != std::string::npos; });
  }
  // The terminal after the probe: normal screen, cursor shown, modes as before.
  void ExpectGivenBack(const TmuxSession& tmux) {
    EXPECT_EQ(tmux.Show("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.Show("#{cursor_flag}"), "1");
    EXPECT_TRUE(FileExists(dir_ / "after"));
    EXPECT_EQ(ReadFile(dir_ / "before"), ReadFile(dir_ / "after"));
  }

  TempDir dir_;
};

// Rows and columns count from 0. Colours are terminal numbers, 0 to 7 plain and 8 to 15 bright, so
// bright white is 7 with bold in one variant and 15 without it in the other.
struct CellExpectation {
  int row, column;
  const char* text;
  int foreground, background;
  bool bold, blink;
};

void ExpectCells(const std::string& capture, const std::vector<CellExpectation>& expected) {
  auto rows = platform_test::ParseCapture(capture);
  for (const CellExpectation& e : expected) {
    // Checked before indexing, as a capture may be shorter than the screen; a negative number
    // becomes huge in the cast and fails too. A failed ASSERT leaves only this function: the
    // remaining cells are skipped and the calling test goes on.
    ASSERT_LT(static_cast<size_t>(e.row), rows.size());
    ASSERT_LT(static_cast<size_t>(e.column), rows[static_cast<size_t>(e.row)].size());
    const auto& cell = rows[static_cast<size_t>(e.row)][static_cast<size_t>(e.column)];
    std::string where = "row " + std::to_string(e.row) + " column " + std::to_string(e.column);
    EXPECT_EQ(cell.text, e.text) << where;
    EXPECT_EQ(cell.foreground, e.foreground) << where;
    EXPECT_EQ(cell.background, e.background) << where;
    EXPECT_EQ(cell.bold, e.bold) << where;
    EXPECT_EQ(cell.blink, e.blink) << where;
  }
}

std::vector<std::string> Lines(const std::string& capture) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A line counts once its newline is found: "a", newline, "b" without another newline gives just
  // "a". Empty rows stay in the list as empty strings, so an index is also a row number.
  for (size_t end; (end = capture.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(capture.substr(start, end - start));
  }
  return lines;
}

// The steps build on each other in one session per variant. The 'n' step posts the notice that is
// looked for after the end, and 'w' comes late because its output runs over the middle of the
// screen.
TEST_F(ViewUnderTmux, DrawsTheScreenThenGivesTheTerminalBack) {
  struct Variant {
    const char* term;
    std::vector<CellExpectation> cells;
  };
  // Eight colours show the bright ones as bold; sixteen show them as they are.
  const Variant variants[] = {
      {"screen",
       {{0, 0, "┌", 7, 4, true, false},
        {0, 5, "B", 3, 0, true, false},
        {1, 1, "ä", 2, 1, true, false},
        {2, 0, "B", 1, 0, true, true},
        {2, 6, "p", 3, 0, false, false},
        {24, 79, "#", 0, 7, false, false}}},
      {"tmux-256color",
       {{0, 0, "┌", 15, 4, false, false},
        {0, 5, "B", 11, 0, false, false},
        {1, 1, "ä", 10, 1, false, false},
        {2, 0, "B", 9, 0, false, true},
        {2, 6, "p", 3, 0, false, false},
        {24, 79, "#", 0, 7, false, false}}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.term);
    std::remove((dir_ / "out").c_str());
    // A "go" left from the first variant would let the second one's child end before the test has
    // looked at the terminal.
    std::remove((dir_ / "go").c_str());
    TmuxSession tmux(Command("screen", v.term), 80, 25);
    ASSERT_TRUE(tmux.WaitForText("┌──┐ Brindle"));
    std::vector<std::string> lines = Lines(tmux.Capture());
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "┌──┐ Brindle");
    EXPECT_EQ(lines[1], "│ä█│");
    EXPECT_EQ(lines[2], "BLINK plain");
    // The mark sits in the last cell of the last row, where a careless write makes a terminal
    // scroll. Finding it there, with the title still in row 0, shows that nothing moved.
    EXPECT_EQ(lines[24], std::string(79, ' ') + "#");
    ExpectCells(tmux.Capture(/*escapes=*/true), v.cells);
    // tmux counts from 0, so this is column 12 of row 6, with the alternate screen on and the
    // cursor shown.
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag} #{cursor_x},#{cursor_y}"), "1 1 11,5");

    // A bell rung on the local screen rings the terminal's.
    EXPECT_EQ(tmux.Show("#{window_bell_flag}"), "0");
    tmux.SendKeys({"b"});
    EXPECT_TRUE(TmuxSession::WaitFor([&] { return tmux.Show("#{window_bell_flag}") == "1"; }));

    // A change is drawn when the door next waits; a hidden cursor is hidden.
    tmux.SendKeys({"n"});
    EXPECT_TRUE(TmuxSession::WaitFor([&] { return tmux.Show("#{cursor_flag}") == "0"; }));
    EXPECT_EQ(Lines(tmux.Capture())[9], "second phase notice");

    // A child program gets the terminal in its normal modes; the screen comes back after.
    tmux.SendKeys({"s"});
    // The child saves the modes before it prints, so the file "during" is ready once this text
    // shows, and the child then holds the terminal until "go" is written.
    ASSERT_TRUE(tmux.WaitForText("child ran"));
    EXPECT_EQ(tmux.Show("#{alternate_on}"), "0");
    EXPECT_EQ(ReadFile(dir_ / "during"), ReadFile(dir_ / "before"));
    test_support::WriteFile(dir_ / "go", "");
    EXPECT_TRUE(TmuxSession::WaitFor([&] {
      return tmux.Show("#{alternate_on}") == "1" && tmux.Capture().starts_with("┌──┐ Brindle");
    }));

    // Long output is drawn while it runs, not only when the door waits.
    tmux.SendKeys({"w"});
    // The probe draws nothing in the two seconds after its report, so text that shows up
    // within them was drawn during the output; tmux may take a moment to show it.
    ASSERT_TRUE(WaitForReport("output done"));
    // The limit of 1500 ms is shorter than the probe's pause of two seconds, so a picture drawn
    // only after the pause comes too late to pass.
    EXPECT_TRUE(TmuxSession::WaitFor(
        [&] { return tmux.Capture().find("output line ") != std::string::npos; }, 1500));

    tmux.SendKeys({"q"});
    ASSERT_TRUE(tmux.WaitForText("AFTER rc=0"));
    ExpectGivenBack(tmux);
    // The notice held back while the screen was drawn comes after the view ends.
    std::string after = tmux.CaptureWithHistory();
    size_t run = after.find("[ RUN      ] Probe.Screen");
    size_t notice = after.find("second phase notice");
    ASSERT_NE(run, std::string::npos);
    // A missing notice has the position npos, larger than any other: it passes this comparison but
    // fails the next. Between the two GoogleTest lines means that the notice was printed while the
    // probe was still running its test.
    EXPECT_GT(notice, run);
    EXPECT_LT(notice, after.find("[       OK ] Probe.Screen"));
  }
}

TEST_F(ViewUnderTmux, DrawsWhatFitsAndFollowsAResize) {
  // Smaller than the screen of 80 by 25, so only its top left part can show, and the mark in the
  // corner has to appear once the terminal has grown.
  TmuxSession tmux(Command("screen", "screen"), 40, 10);
  ASSERT_TRUE(tmux.WaitForText("┌──┐ Brindle"));
  std::vector<std::string> lines = Lines(tmux.Capture());
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[2], "BLINK plain");
  tmux.Resize(80, 25);
  EXPECT_TRUE(TmuxSession::WaitFor([&] {
    std::vector<std::string> now = Lines(tmux.Capture());
    return now.size() == 25 && now[24] == std::string(79, ' ') + "#";
  }));
  EXPECT_EQ(tmux.Show("#{cursor_x},#{cursor_y}"), "11,5");
  tmux.Resize(30, 4);  // the cursor's row is off the terminal now
  // The cursor is at row index 5, which needs six rows, and the terminal now has four.
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return tmux.Show("#{cursor_flag}") == "0"; }));
  tmux.SendKeys({"q"});
  ASSERT_TRUE(tmux.WaitForText("AFTER rc=0"));
  ExpectGivenBack(tmux);
}

// Compilers tell of the address sanitizer either by a macro or through __has_feature. The second
// test is nested because a preprocessor without __has_feature could not parse the call, even
// behind a defined check in the same condition.
bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

TEST_F(ViewUnderTmux, FatalSignalsGiveTheTerminalBack) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's own handlers take these signals and end the process first.
  GTEST_SKIP() << "fatal signals belong to the sanitizer runtime in this build";
#endif
  // A shell reports a program ended by signal n as 128 + n, so SIGSEGV, 11, is 139 and SIGABRT, 6,
  // is 134. These codes ask that the probe still dies of its signal after the terminal has been
  // put back.
  struct Case {
    const char* mode;
    int sent_signal;  // 0: the probe crashes by itself on 'c'
    int exit_code;
  };
  const Case cases[] = {
      {"segv", 0, 128 + SIGSEGV},
      {"abort", 0, 128 + SIGABRT},
      {"wait", SIGSEGV, 128 + SIGSEGV},
      {"wait", SIGQUIT, 128 + SIGQUIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.sent_signal));
    std::remove((dir_ / "out").c_str());
    // A file from the round before would satisfy the existence check whether or not this round's
    // shell got that far.
    std::remove((dir_ / "after").c_str());
    TmuxSession tmux(Command(c.mode, "screen"), 80, 25);
    ASSERT_TRUE(tmux.WaitForText("┌──┐ Brindle"));
    ASSERT_TRUE(WaitForReport("pid "));
    EXPECT_EQ(tmux.Show("#{alternate_on}"), "1");
    if (c.sent_signal == 0) {
      tmux.SendKeys({"c"});
    } else {
      // Skips the four characters of "pid "; stoi stops at the newline behind the number.
      pid_t pid = std::stoi(ReadFile(dir_ / "out").substr(4));
      kill(pid, c.sent_signal);
    }
    ASSERT_TRUE(tmux.WaitForText("AFTER rc="));
    ExpectGivenBack(tmux);
    std::string after = tmux.CaptureWithHistory();
    // The alternate screen has been left by now, so the notice found here stands on the normal
    // screen: a crash must not lose what was held back.
    EXPECT_NE(after.find("Notice before the crash"), std::string::npos);
    // Under the address sanitizer its own report ends a crash.
    if (!Sanitized()) {
      EXPECT_NE(after.find("AFTER rc=" + std::to_string(c.exit_code)), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace platform
