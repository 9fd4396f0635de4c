/*
 * Checks how a link setting's text is parsed and what an open link does to the terminal under it.
 * The parser tests compare accepted texts with the expected setting, and refused ones with nullopt
 * and the exact reason. The endpoint tests first put a pty into a cooked state and record it, then
 * open a link on it, check raw mode while it is open, and compare with the recorded state after
 * Close. The recording has to come before Open, since that is the state Close must bring back.
 */
#include "platform/link_endpoint.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <optional>
#include <ostream>
#include <string>

#include "fossil_peers.h"

namespace {

using platform::LinkEndpoint;
using platform::LinkSetting;
using platform::ParseLinkSetting;
using Kind = platform::LinkSetting::Kind;
using Terminal = platform::CallerTerminal;

// One text and the setting it must give. When `expected` is left out it is nullopt, so
// SettingCase{"fd:"} means that the text is refused. GoogleTest finds PrintTo by its argument's
// type and shows the quoted text in failure messages.
struct SettingCase {
  std::string text;
  std::optional<LinkSetting> expected;
  friend void PrintTo(const SettingCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class FossilLinkSetting : public testing::TestWithParam<SettingCase> {};

// Serves both lists below, the usable and the refused. It asks for no reason, so parsing has to
// work without a string to put one in.
TEST_P(FossilLinkSetting, Parses) { EXPECT_EQ(ParseLinkSetting(GetParam().text), GetParam().expected); }

// The optional words come in a fixed order: telnet first, then the terminal's word. Brackets part
// an IPv6 address from its port and are not kept in the address. Naming bbs gives the same setting
// as naming no terminal.
INSTANTIATE_TEST_SUITE_P(
    Usable, FossilLinkSetting,
    testing::Values(
        SettingCase{"fd:5", LinkSetting{.kind = Kind::kDescriptor, .descriptor = 5}},
        SettingCase{"fd:0:telnet", LinkSetting{.kind = Kind::kDescriptor, .descriptor = 0, .telnet = true}},
        SettingCase{"/dev/ttyS0", LinkSetting{.kind = Kind::kDevice, .path = "/dev/ttyS0"}},
        SettingCase{"listen:127.0.0.1:2323", LinkSetting{.kind = Kind::kListen, .address = "127.0.0.1", .port = 2323}},
        SettingCase{"listen:0.0.0.0:65535:telnet",
                    LinkSetting{.kind = Kind::kListen, .address = "0.0.0.0", .port = 65535, .telnet = true}},
        SettingCase{"listen:[::1]:23:telnet",
                    LinkSetting{.kind = Kind::kListen, .address = "::1", .port = 23, .telnet = true}},
        SettingCase{"fd:3:utf8", LinkSetting{.kind = Kind::kDescriptor, .descriptor = 3, .terminal = Terminal::kUtf8}},
        SettingCase{"fd:3:telnet:auto", LinkSetting{.kind = Kind::kDescriptor, .descriptor = 3, .telnet = true,
                                                    .terminal = Terminal::kAuto}},
        SettingCase{"fd:3:bbs", LinkSetting{.kind = Kind::kDescriptor, .descriptor = 3}},
        SettingCase{"listen:127.0.0.1:2323:telnet:auto",
                    LinkSetting{.kind = Kind::kListen, .address = "127.0.0.1", .port = 2323, .telnet = true,
                                .terminal = Terminal::kAuto}},
        SettingCase{"listen:[::1]:23:vt",
                    LinkSetting{.kind = Kind::kListen, .address = "::1", .port = 23, .terminal = Terminal::kVt}},
        SettingCase{"/dev/ttyS0:vt", LinkSetting{.kind = Kind::kDevice, .path = "/dev/ttyS0", .terminal = Terminal::kVt}},
        // A device's name may hold colons of its own.
        SettingCase{"/dev/serial/by-path/pci-0:14.0-usb-0:2:1.0-port0",
                    LinkSetting{.kind = Kind::kDevice, .path = "/dev/serial/by-path/pci-0:14.0-usb-0:2:1.0-port0"}},
        SettingCase{"/dev/serial/by-path/pci-0:14.0-port0:utf8",
                    LinkSetting{.kind = Kind::kDevice, .path = "/dev/serial/by-path/pci-0:14.0-port0",
                                .terminal = Terminal::kUtf8}}));

// Many of these lie just outside a usable text: ports 0 and 65536 on either side of the range, a
// signed descriptor, a number too large for 32 bits, an IPv4 address in brackets, telnet twice or
// after the terminal's word, and a terminal's word in upper case.
INSTANTIATE_TEST_SUITE_P(Refused, FossilLinkSetting,
                         testing::Values(SettingCase{""}, SettingCase{"fd:"}, SettingCase{"fd:-1"}, SettingCase{"fd:+3"},
                                         SettingCase{"fd:x"}, SettingCase{"fd:3:ssh"}, SettingCase{"fd:3telnet"},
                                         SettingCase{"fd:99999999999"}, SettingCase{"banana"}, SettingCase{"ttyS0"},
                                         SettingCase{"/"}, SettingCase{"listen:"}, SettingCase{"listen:127.0.0.1"},
                                         SettingCase{"listen:127.0.0.1:0"}, SettingCase{"listen:127.0.0.1:65536"},
                                         SettingCase{"listen:localhost:23"}, SettingCase{"listen:::1:23"},
                                         SettingCase{"listen:[127.0.0.1]:23"},
                                         SettingCase{"listen:127.0.0.1:23:telnet:telnet"}, SettingCase{"fd:3:"},
                                         SettingCase{"fd:3:auto:telnet"}, SettingCase{"fd:3:utf8:vt"},
                                         SettingCase{"fd:3:UTF8"}, SettingCase{"listen:127.0.0.1:23:ansi"}));

// A setting that cannot be used says why, in words for the sysop.
TEST(FossilLinkSettingReason, NamesWhatIsWrong) {
  // The whole message is compared, so a change of wording in the parser needs the same change
  // here.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"tcp:1.2.3.4:23", "not fd:N, a device path or listen:ADDRESS:PORT"},
      {"fd:three", "\"three\" is not a descriptor number"},
      {"fd:3:ssh", "unknown word \"ssh\" (the caller's terminal is bbs, vt, utf8 or auto)"},
      {"fd:3:telnet:xterm", "unknown word \"xterm\" (the caller's terminal is bbs, vt, utf8 or auto)"},
      {"fd:3:utf8:telnet", "\"telnet\" after the terminal's word"},
      {"fd:3:", "unknown word \"\" (the caller's terminal is bbs, vt, utf8 or auto)"},
      {"listen:localhost:23", "\"localhost\" is not a numeric IPv4 address"},
      {"listen:[::1:23", "no \"]\" after the IPv6 address"},
      {"listen:[1.2.3.4]:23", "\"1.2.3.4\" is not a numeric IPv6 address"},
      {"listen:127.0.0.1", "no port after the address"},
      {"listen:127.0.0.1:0", "\"0\" is not a port (1 to 65535)"},
      {"listen:[::1]x", "no port after the address"},
  };
  for (const auto& c : cases) {
    // A new string for each case, so that a reason left by the case before cannot pass for this
    // one.
    std::string why;
    EXPECT_EQ(ParseLinkSetting(c.text, &why), std::nullopt) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// A terminal in a state no raw mode would leave it in, with a speed and format of its own.
termios CookedLine(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  // The input, output and local flags set here are the ones ExpectRawKeepingTheLine later wants
  // cleared; a terminal that lacked them from the start would prove nothing.
  t.c_iflag |= ICRNL | IXON | ISTRIP;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  // The character size is a field of several bits, so it is cleared before CS7 is put in. Seven
  // bits with parity differ from the eight bits without parity that cfmakeraw would set.
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
  cfsetispeed(&t, B2400);
  cfsetospeed(&t, B2400);
  tcsetattr(fd, TCSANOW, &t);
  // Read back because tcsetattr reports success even when only some of the changes were made;
  // later comparisons need what the terminal really holds.
  tcgetattr(fd, &t);
  return t;
}

void ExpectSameSettings(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

// Checks the terminal behind `fd` against `before`, the state CookedLine returned: the
// translating, echoing and signal flags must be off, while control flags and both speeds must be
// unchanged. A failed ASSERT here leaves only this helper, and the calling test goes on.
void ExpectRawKeepingTheLine(int fd, const termios& before) {
  termios now{};
  ASSERT_EQ(tcgetattr(fd, &now), 0);
  EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(now.c_oflag & OPOST, 0u);
  EXPECT_EQ(now.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(now.c_cflag, before.c_cflag) << "character size and parity are the line's own";
  EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&before));
  EXPECT_EQ(cfgetispeed(&now), cfgetispeed(&before));
}

// The pty's settings are read on the master: the same terminal, seen from the caller's side.
TEST(FossilLinkEndpoint, DevicePathIsRawForTheVisitAndRestoredAfter) {
  fossil_peers::Pty pty;
  ASSERT_GE(pty.master, 0);
  const termios before = CookedLine(pty.slave);
  // With the test's own slave end closed, the link has to open the line by its path, and the
  // settings can be read only through the master.
  pty.CloseSlave();
  LinkEndpoint link;
  ASSERT_TRUE(link.Open({.kind = Kind::kDevice, .path = pty.path}));
  EXPECT_TRUE(link.is_terminal());
  EXPECT_FALSE(link.has_modem_status()) << "a pty has no DCD line";
  // Close-on-exec keeps the line from being inherited by a program that the process starts.
  EXPECT_NE(fcntl(link.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
  ExpectRawKeepingTheLine(pty.master, before);
  link.Close();
  termios after{};
  ASSERT_EQ(tcgetattr(pty.master, &after), 0);
  ExpectSameSettings(after, before);
}

// The BBS's own copy of a handed-over terminal shares its open file: that copy gets its
// settings and its blocking mode back when the visit ends; the door's copy is closed.
TEST(FossilLinkEndpoint, HandedOverTerminalIsGivenBackAsItCame) {
  fossil_peers::Pty pty;
  ASSERT_GE(pty.master, 0);
  const termios before = CookedLine(pty.slave);
  const int handed = dup(pty.slave);
  const int flags_before = fcntl(pty.slave, F_GETFL);
  // The terminal must start out blocking, or finding O_NONBLOCK set during the visit would not
  // show that Open had set it.
  ASSERT_EQ(flags_before & O_NONBLOCK, 0);
  LinkEndpoint link;
  // From here the link owns `handed`, and Close closes it; the test must not close it as well.
  ASSERT_TRUE(link.Open({.kind = Kind::kDescriptor, .descriptor = handed}));
  ExpectRawKeepingTheLine(pty.slave, before);
  // Seen through the other descriptor: O_NONBLOCK belongs to the open file that dup shares, not to
  // the single descriptor.
  EXPECT_NE(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
  link.Close();
  EXPECT_EQ(fcntl(pty.slave, F_GETFL), flags_before);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  ExpectSameSettings(after, before);
  // F_GETFD fails with -1 on a number that is not open.
  EXPECT_EQ(fcntl(handed, F_GETFD), -1) << "the door's copy is closed";
}

// The same link is tried with each unusable setting in turn, so a refused Open must also leave it
// ready for the next one and not open at the end.
TEST(FossilLinkEndpoint, RefusesWhatCannotCarryACall) {
  LinkEndpoint link;
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_FALSE(link.Open({.kind = Kind::kDescriptor, .descriptor = pipe_ends[0]})) << "read only";
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  // Both ends were closed just above, so this number no longer names an open file.
  EXPECT_FALSE(link.Open({.kind = Kind::kDescriptor, .descriptor = pipe_ends[1]})) << "closed";
  // This path opens without trouble, so the refusal has to come from a check that it is a
  // terminal.
  EXPECT_FALSE(link.Open({.kind = Kind::kDevice, .path = "/dev/null"})) << "not a terminal";
  EXPECT_FALSE(link.Open({.kind = Kind::kDevice, .path = "/dev/brindlecourt-no-such-line"}));
  EXPECT_FALSE(link.is_open());
}

}  // namespace
