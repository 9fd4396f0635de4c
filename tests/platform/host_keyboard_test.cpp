/*
 * Checks the bytes a door gets from HostKeyboard when standard input is a pipe, a pseudo terminal
 * or a real tmux pane. The in-process tests swap standard input, collect their results in locals,
 * stop the keyboard and restore the descriptor, and only then assert, so a failed check cannot
 * leave input redirected. The tmux test starts this same test binary again with a filter for
 * Probe.Keys, which reports each read as hex to a file that the outer test watches. Probe.Keys is
 * therefore a helper process rather than a check of its own.
 */
#include "platform/host_keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal_view.h"
#include "pseudo_terminal.h"
#include "support/test_support.h"
#include "support/tmux_session.h"
#include "view_probe.h"

namespace platform {
namespace {

using platform_test::ProbeMode;
using platform_test::DescriptorSwap;
using platform_test::PseudoTerminal;
using platform_test::Report;
using platform_test::TmuxSession;
using test_support::ReadFile;
using test_support::TempDir;

// Under tmux: reports every byte the door would read, as hex, until 'q'.
TEST(Probe, Keys) {
  if (ProbeMode() != "keys") GTEST_SKIP() << "runs only under tmux, from the tests below";
  ResetScreen();
  Screen().Write("keys probe");
  terminal_view::Start();
  HostKeyboard keys;
  keys.Start();
  Report(terminal_view::Active() ? "view\n" : "headless\n");
  // With no key arriving, 3000 waits of at most 10 ms end the probe after about 30 seconds, so a
  // lost 'q' cannot leave it running.
  for (int polls = 0; polls < 3000; ++polls) {
    pollfd fd = {keys.WaitDescriptor(), POLLIN, 0};
    int timeout = keys.PollTimeoutMs();
    // A negative timeout means no limit, so it becomes 10 like anything longer; a shorter one,
    // such as 3 ms left of an escape delay, is kept.
    poll(&fd, 1, timeout < 0 || timeout > 10 ? 10 : timeout);
    platform::NoteKeyboardWake(keys, fd.revents);
    std::string read;
    while (keys.KeyPressed()) {
      // Two hex digits, a space and the terminator fill the four bytes exactly: 0x48 becomes "48
      // ".
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x ", keys.ReadKey());
      read += hex;
    }
    if (read.empty()) continue;
    Report(read);
    // This compares the whole batch, so 'q' ends the loop only when read alone. The outer test
    // sends it after the previous key has been reported.
    if (read == "71 ") break;  // q
  }
  keys.Stop();
  terminal_view::Stop();
}

// Everything the keyboard delivers now, as bytes.
std::string ReadAll(HostKeyboard& keys) {
  // Takes what is ready without waiting, so an Esc still held for its delay is left out. An
  // extended key adds two bytes, NUL first, so callers compare with strings of explicit length.
  std::string read;
  while (keys.KeyPressed()) read += static_cast<char>(keys.ReadKey());
  return read;
}

TEST(HostKeyboard, NoKeysWithoutATerminal) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  // The pipe holds readable data, so the results below show that input is refused because it is no
  // terminal, not because it is empty. ReadKey then answers 255.
  ASSERT_EQ(write(in[1], "abc", 3), 3);
  DescriptorSwap input(STDIN_FILENO, in[0]);
  HostKeyboard keys;
  keys.Start();
  int wait_fd = keys.WaitDescriptor();
  bool pressed = keys.KeyPressed();
  uint8_t key = keys.ReadKey();
  keys.Stop();
  input.Restore();
  close(in[0]);
  close(in[1]);
  EXPECT_EQ(wait_fd, -1);
  EXPECT_FALSE(pressed);
  EXPECT_EQ(key, 255);
}

TEST(HostKeyboard, HeadlessReadsTheTerminalRawAndGivesItBack) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  DescriptorSwap input(STDIN_FILENO, terminal.slave());
  HostKeyboard keys;
  keys.Start();
  // With ICANON off keys arrive without waiting for Enter, and with ECHO off the terminal does not
  // print them itself.
  bool raw = (terminal.Modes().c_lflag & (ICANON | ECHO)) == 0;
  int wait_fd = keys.WaitDescriptor();

  // A door sleeps on the descriptor and tells the keyboard what woke it, as it does here.
  terminal.Type("\x1b[Ax\r\x7f");
  pollfd fd = {wait_fd, POLLIN, 0};
  poll(&fd, 1, 2000);
  platform::NoteKeyboardWake(keys, fd.revents);
  std::string typed = ReadAll(keys);

  terminal.Type("\x1b");  // a lone Esc: held for the escape delay, then delivered
  poll(&fd, 1, 2000);
  platform::NoteKeyboardWake(keys, fd.revents);
  bool held_at_first = !keys.KeyPressed();
  // Read while the Esc is still held, so it must lie between 1 and kEscapeDelayMs. Once the Esc is
  // delivered, idle_limit is -1: nothing is left to time.
  int sleep_limit = keys.PollTimeoutMs();
  std::string esc;
  for (int tries = 0; tries < 100 && esc.empty(); ++tries) {
    // With no descriptors poll is a plain sleep. The lower bound of 1 matters because -1 would
    // sleep forever and 0 would burn through the tries.
    poll(nullptr, 0, std::max(keys.PollTimeoutMs(), 1));
    esc = ReadAll(keys);
  }
  int idle_limit = keys.PollTimeoutMs();

  // A child program is started by a key that came with more: those are the child's keys.
  terminal.Type("\x1bjecho hi\r");
  poll(&fd, 1, 2000);
  platform::NoteKeyboardWake(keys, fd.revents);
  std::string starting_key;
  while (starting_key.size() < 2 && keys.KeyPressed()) starting_key += static_cast<char>(keys.ReadKey());
  // Only the two bytes of Alt+J have been read; "echo hi" and Enter have not. None of that may
  // come out after Resume, even though no child runs here to take it.
  keys.Suspend();
  bool normal_while_suspended = terminal.ModesAsFound();
  keys.Resume();
  bool raw_again = (terminal.Modes().c_lflag & (ICANON | ECHO)) == 0;
  std::string after_child = ReadAll(keys);
  keys.Stop();
  bool given_back = terminal.ModesAsFound();
  input.Restore();

  EXPECT_TRUE(raw);
  EXPECT_EQ(wait_fd, STDIN_FILENO);
  // The length of 5 keeps the leading NUL: Up is 00 48, then x, Enter, and DEL (7f) delivered as
  // 08.
  EXPECT_EQ(typed, std::string("\0\x48x\r\x08", 5));
  EXPECT_TRUE(held_at_first);
  EXPECT_GE(sleep_limit, 1);
  EXPECT_LE(sleep_limit, kEscapeDelayMs);
  EXPECT_EQ(esc, "\x1b");
  EXPECT_EQ(idle_limit, -1);
  EXPECT_EQ(starting_key, std::string("\0\x24", 2));  // Alt+J
  EXPECT_TRUE(normal_while_suspended);
  EXPECT_TRUE(raw_again);
  EXPECT_EQ(after_child, "");
  EXPECT_TRUE(given_back);
}

// A door busy with output asks after every block, and the terminal is looked at only every
// few milliseconds; a sleep that the terminal woke makes the next question look at once.
TEST(HostKeyboard, AWakeByTheTerminalIsLookedAtAtOnce) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  DescriptorSwap input(STDIN_FILENO, terminal.slave());
  HostKeyboard keys;
  keys.Start();
  std::string seen;
  // Each round asks, types and asks again straight away, so the second question falls close behind
  // the first. Without the wake note it could be answered from the earlier look, and the letter
  // would be missing from seen.
  for (char key : std::string("abc")) {
    bool before = keys.KeyPressed();  // a look that finds nothing
    terminal.Type(std::string(1, key));
    pollfd fd = {keys.WaitDescriptor(), POLLIN, 0};
    poll(&fd, 1, 2000);
    platform::NoteKeyboardWake(keys, fd.revents);
    if (!before && keys.KeyPressed()) seen += static_cast<char>(keys.ReadKey());
  }
  keys.Stop();
  input.Restore();
  EXPECT_EQ(seen, "abc");
}

TEST(HostKeyboard, NeverReadsTheCallersLink) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const char* old = std::getenv("FOSSIL_COM1");
  // Copied before setenv, which may invalidate the pointer from getenv. An empty optional means
  // the variable was unset, so it is removed afterwards rather than left as an empty string.
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  // The variable names the same terminal that becomes standard input, so the keyboard must neither
  // read it nor change its modes.
  setenv("FOSSIL_COM1", terminal.slave_path().c_str(), 1);
  DescriptorSwap input(STDIN_FILENO, terminal.slave());
  HostKeyboard keys;
  keys.Start();
  terminal.Type("x");
  bool pressed = keys.KeyPressed();
  int wait_fd = keys.WaitDescriptor();
  bool untouched = terminal.ModesAsFound();
  keys.Stop();
  input.Restore();
  if (saved) {
    setenv("FOSSIL_COM1", saved->c_str(), 1);
  } else {
    unsetenv("FOSSIL_COM1");
  }
  EXPECT_FALSE(pressed);
  EXPECT_EQ(wait_fd, -1);
  EXPECT_TRUE(untouched);
}

// Keys typed on a real terminal, one at a time, each as the door reads it.
TEST(HostKeyboard, KeysFromATerminalUnderTmux) {
  struct Key {
    // A list because one key may need several arguments: "-l" makes tmux send "ä" as literal text,
    // not as a key name.
    std::vector<std::string> send;  // send-keys arguments
    const char* read;
  };
  const std::vector<Key> keys = {
      {{"F1"}, "00 3b "},      {{"F10"}, "00 44 "},    {{"Up"}, "00 48 "},
      {{"Down"}, "00 50 "},    {{"Left"}, "00 4b "},   {{"Right"}, "00 4d "},
      {{"Home"}, "00 47 "},    {{"End"}, "00 4f "},    {{"PPage"}, "00 49 "},
      {{"NPage"}, "00 51 "},   {{"IC"}, "00 52 "},     {{"DC"}, "00 53 "},
      {{"C-Left"}, "00 73 "},  {{"C-Right"}, "00 74 "}, {{"C-Home"}, "00 77 "},
      {{"C-End"}, "00 75 "},   {{"C-PPage"}, "00 84 "}, {{"C-NPage"}, "00 76 "},
      {{"M-x"}, "00 2d "},     {{"M-c"}, "00 2e "},    {{"M-."}, "00 34 "},
      {{"Escape"}, "1b "},     {{"BSpace"}, "08 "},    {{"Enter"}, "0d "},
      {{"Tab"}, "09 "},        {{"a"}, "61 "},         {{"-l", "ä"}, "84 "},
  };
  // A headless run has its standard output redirected to a file, while its input stays on the tmux
  // terminal.
  struct Variant {
    const char* name;
    const char* term;
    bool headless;
  };
  const Variant variants[] = {
      {"view, 8 colours", "screen", false},
      {"view, terminfo with Ctrl keys", "tmux-256color", false},
      {"headless", "screen", true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    TempDir dir;
    std::string out = dir / "out";
    // The stty dumps on either side of the probe show whether it gave the terminal modes back. The
    // final sleep keeps the pane open for the checks on its text and state.
    std::string probe = "stty -g > " + dir / "before" + "; env PROBE_MODE=keys PROBE_OUT=" + out +
                        " TERM=" + v.term + " " + platform_test::TestBinary() +
                        " --gtest_filter=Probe.Keys" + (v.headless ? " > " + dir / "stdout" : "") +
                        "; echo \"AFTER rc=$?\"; stty -g > " + dir / "after" + "; sleep 60";
    TmuxSession tmux(probe, 80, 25);
    // The probe writes its first report after starting the keyboard, so no key is sent while the
    // terminal is still in its old mode.
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return !ReadFile(out).empty(); }));
    EXPECT_EQ(ReadFile(out), v.headless ? "headless\n" : "view\n");
    std::string expected = ReadFile(out);
    for (const Key& key : keys) {
      expected += key.read;
      tmux.SendKeys(key.send);
      EXPECT_TRUE(TmuxSession::WaitFor([&] { return ReadFile(out).size() >= expected.size(); }))
          << key.send.back();
      EXPECT_EQ(ReadFile(out), expected) << key.send.back();
      // Taken from the file again so that one wrong key fails once instead of spoiling the
      // comparison for every key after it.
      expected = ReadFile(out);
    }
    tmux.SendKeys({"q"});
    ASSERT_TRUE(tmux.WaitForText("AFTER rc=0"));
    // The alternate screen must be off and the cursor visible again.
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after"));
    if (v.headless) {
      EXPECT_EQ(ReadFile(dir / "stdout").find('\x1b'), std::string::npos)
          << "a headless run writes no terminal codes";
    }
  }
}

}  // namespace
}  // namespace platform
