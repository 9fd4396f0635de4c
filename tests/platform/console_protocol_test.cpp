/*
 * Checks what both ends of a console socket must agree on: where the sockets live, how a line
 * number maps to a file name and back, and how one message travels. The first two tests compare
 * tables of inputs with results. The last runs messages through a real socket pair in a fixed
 * order, each step relying on what the earlier ones left queued.
 */
#include "platform/console_protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

namespace protocol = platform::console_protocol;

TEST(ConsoleProtocol, TheDirectoryIsTheNamedOneThenTheRuntimeOnesThenOneInTmp) {
  struct Case {
    const char* named;
    const char* runtime;
    std::string expected;
  };
  const std::string fallback = "/tmp/brindlecourt-" + std::to_string(getuid());
  const Case cases[] = {
      {"/srv/consoles", "/run/user/7", "/srv/consoles"},
      {"", "/run/user/7", "/run/user/7/brindlecourt"},
      {nullptr, "/run/user/7", "/run/user/7/brindlecourt"},
      {nullptr, "relative", fallback},  // not an absolute path: not a runtime directory
      {nullptr, nullptr, fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Null removes the variable while "" sets it empty; a named directory in either state must
    // give way to the runtime one.
    c.named ? setenv("BRINDLECOURT_CONSOLE_DIR", c.named, 1) : unsetenv("BRINDLECOURT_CONSOLE_DIR");
    c.runtime ? setenv("XDG_RUNTIME_DIR", c.runtime, 1) : unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(protocol::Directory(), c.expected);
  }
  unsetenv("BRINDLECOURT_CONSOLE_DIR");
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(ConsoleProtocol, OnlyASocketsOwnNameGivesALine) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"line0.sock", 0},   {"line12.sock", 12}, {"line.sock", std::nullopt}, {"line-1.sock", std::nullopt},
      {"line1x.sock", std::nullopt}, {"line1.sock.old", std::nullopt}, {"Line1.sock", std::nullopt},
      {"line99999999999.sock", std::nullopt},
  };
  for (const auto& [name, line] : cases) EXPECT_EQ(protocol::LineOfName(name), line) << name;
  EXPECT_EQ(protocol::SocketPath("/d", 3), "/d/line3.sock");
  // A Unix socket address on Linux holds 108 bytes of path, so 107 characters and the terminating
  // zero just fit.
  EXPECT_TRUE(protocol::PathFits(std::string(107, 'x')));
  EXPECT_FALSE(protocol::PathFits(std::string(108, 'x')));
}

TEST(ConsoleProtocol, MessagesKeepTheirBoundsAndCarryADescriptor) {
  int pair[2];
  // SOCK_SEQPACKET keeps message boundaries, so the two sends below are read back as two messages.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_TRUE(protocol::Send(pair[0], protocol::Type::kAttach, "xterm", pipe_ends[1]));
  ASSERT_TRUE(protocol::Send(pair[0], protocol::Type::kEnded, protocol::Number(-3)));
  protocol::Message message;
  ASSERT_EQ(protocol::Receive(pair[1], message), 1);
  EXPECT_EQ(message.type, protocol::Type::kAttach);
  EXPECT_EQ(message.payload, "xterm");
  ASSERT_GE(message.fd, 0);
  EXPECT_EQ(write(message.fd, "k", 1), 1);  // the same pipe
  char byte = 0;
  EXPECT_EQ(read(pipe_ends[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'k');
  close(message.fd);
  ASSERT_EQ(protocol::Receive(pair[1], message), 1);
  EXPECT_EQ(message.type, protocol::Type::kEnded);
  EXPECT_EQ(protocol::NumberAt(message.payload, 0), -3);
  // The same Message object held a descriptor after the first receive, so -1 shows that the field
  // is reset.
  EXPECT_EQ(message.fd, -1);
  EXPECT_EQ(protocol::Receive(pair[1], message), -1);  // nothing waiting

  // One byte over the limit, written with plain send() so that only the receiver's check is
  // exercised.
  std::string too_long(protocol::kMaxMessage + 1, 'A');
  ASSERT_EQ(send(pair[0], too_long.data(), too_long.size(), 0), static_cast<ssize_t>(too_long.size()));
  EXPECT_EQ(protocol::Receive(pair[1], message), -2);
  close(pair[0]);
  EXPECT_EQ(protocol::Receive(pair[1], message), 0);
  close(pair[1]);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
