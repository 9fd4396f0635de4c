#include "platform/host_fossil.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "fossil_peers.h"
#include "notice_capture.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/signals.h"
#include "support/fake_clock.h"
#include "support/fake_keyboard.h"
#include "support/test_support.h"

namespace {

using fossil_peers::AllByteValues;
using fossil_peers::Door;
using fossil_peers::FakeClock;
using fossil_peers::ReadAvailable;
using fossil_peers::ReadFor;
using fossil_peers::ScopedSetting;
using fossil_peers::SeesEndOfFile;
using fossil_peers::SocketPair;
using fossil_peers::WriteAll;
using platform::HostFossil;
using platform::HostFossilOptions;
namespace fossil = platform::fossil;

const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", SB = "\xFA", SE = "\xF0";
const std::string NUL(1, '\0'), OPT_BINARY(1, '\0'), OPT_ECHO = "\x01", OPT_SGA = "\x03", OPT_TTYPE = "\x18";
const std::string kOffers = IAC + WILL + OPT_ECHO + IAC + WILL + OPT_SGA + IAC + DO + OPT_SGA + IAC + WILL + OPT_BINARY + IAC + DO + OPT_BINARY;
const std::string kAcknowledgements = IAC + DO + OPT_ECHO + IAC + DO + OPT_SGA + IAC + WILL + OPT_SGA + IAC + DO + OPT_BINARY + IAC + WILL + OPT_BINARY;

HostFossilOptions FrozenClock(FakeClock& clock) {
  return {.monotonic_ns = [&clock] { return clock.now_ns; }};
}

// Makes the driver read what the peer wrote: a door about to sleep pushes its output, and
// its next status asks the kernel.
void Absorb(HostFossil& driver, Door& door) {
  driver.PushOutput();
  door.Status();
}

// Text whose every byte keeps its form in UTF-8, so that the caller gets it as it is.
std::string AsciiPattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(0x20 + (i * 7 + i / 251) % 0x5F);
  return data;
}

// A door on COM1 over one end of a socket pair, initialised; the test is the caller at
// the other end, line.peer.
struct SocketCaller {
  explicit SocketCaller(HostFossilOptions options = {}, std::string_view suffix = "")
      : driver(std::move(options)), door(driver) {
    ScopedSetting com1(1, line.DoorSetting(suffix));
    if (door.Present()) line.HandOver();
  }
  SocketPair line;
  HostFossil driver;
  Door door;
};

TEST(HostFossil, AbsentWithoutAUsableSetting) {
  int closed[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, closed), 0);
  close(closed[0]);
  close(closed[1]);
  const std::optional<std::string> settings[] = {std::nullopt,
                                                 "",
                                                 "banana",
                                                 "fd:x",
                                                 "fd:" + std::to_string(closed[0]),
                                                 "/dev/brindlecourt-no-such-line",
                                                 "/dev/null",
                                                 "listen:no.such.host:2323",
                                                 "listen:127.0.0.1:0"};
  for (const auto& setting : settings) {
    ScopedSetting com1(1, setting);
    HostFossil driver;
    Door door(driver);
    EXPECT_NE(door.Init(), fossil::kSignature) << setting.value_or("(unset)");
    EXPECT_FALSE(door.Status().carrier) << setting.value_or("(unset)");
    EXPECT_EQ(driver.WaitDescriptor(), -1);
  }
}

TEST(HostFossil, PortNumberPicksTheSetting) {
  SocketPair line;
  ScopedSetting com1(1, std::nullopt);
  ScopedSetting com2(2, line.DoorSetting());
  HostFossil driver;
  Door com1_door(driver, 0), com2_door(driver, 1);
  EXPECT_FALSE(com1_door.Present());
  ASSERT_TRUE(com2_door.Present());
  line.HandOver();
  EXPECT_TRUE(com2_door.Status().carrier);
  EXPECT_FALSE(com1_door.Status().carrier) << "a port never initialised has no carrier";
}

TEST(HostFossil, DescriptorCarriesEveryByteBothWays) {
  SocketCaller caller;
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  EXPECT_GE(driver.WaitDescriptor(), 0);
  EXPECT_TRUE(door.Status().carrier);
  door.Send(AllByteValues());
  door.Flush();
  EXPECT_EQ(ReadFor(line.peer, 256), AllByteValues());
  ASSERT_TRUE(WriteAll(line.peer, AllByteValues()));
  EXPECT_EQ(door.ReceiveUpTo(256), AllByteValues());
  door.Deinit();
  EXPECT_TRUE(SeesEndOfFile(line.peer)) << "the door's copy of the descriptor is closed at deinit";
}

// Every status asks the kernel (the clock moves past the stale bound each time), so input
// keeps arriving while the door is still reading: the buffer never runs empty.
TEST(HostFossil, SteadyInputReadAByteAtATimeArrivesWholeInBoundedSpace) {
  FakeClock clock;
  SocketCaller caller(FrozenClock(clock));
  auto& [line, driver, door] = caller;
  constexpr size_t kTotal = 256 * 1024;
  std::string data(kTotal, '\0');
  for (size_t i = 0; i < kTotal; ++i) data[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
  std::thread peer([&, peer_fd = line.peer] { WriteAll(peer_fd, data); });
  std::string received;
  size_t largest = 0;
  while (received.size() < kTotal) {
    clock.Advance(HostFossil::kStaleNs);
    const auto status = door.Status();
    if (!status.carrier) break;
    if (!status.waiting) {
      pollfd p{driver.WaitDescriptor(), POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      continue;
    }
    received.push_back(static_cast<char>(door.Receive()));
    largest = std::max(largest, driver.receive_buffer_size());
  }
  peer.join();
  ASSERT_EQ(received.size(), kTotal);
  EXPECT_TRUE(received == data) << "bytes lost or out of order";
  EXPECT_LE(largest, 32u * 1024) << "bytes the door had read were kept";
}

TEST(HostFossil, TelnetOverADescriptor) {
  SocketCaller caller({}, ":telnet");
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  EXPECT_EQ(ReadFor(line.peer, kOffers.size()), kOffers);
  ASSERT_TRUE(WriteAll(line.peer, kAcknowledgements));
  Absorb(driver, door);

  // 0xFF is doubled on the wire, and the acknowledgements were not answered.
  door.Send(AllByteValues());
  door.Flush();
  EXPECT_EQ(ReadAvailable(line.peer, 2000), AllByteValues() + "\xFF");

  // Each piece reaches the driver in a read of its own, so commands and CR pairs are split.
  const struct {
    std::string piece, data;
  } pieces[] = {
      {"x" + IAC, "x"},
      {DO, ""},
      {OPT_TTYPE + "y\r", "y\r"},
      {NUL + "z" + IAC, "z"},
      {IAC, "\xFF"},
      {"\r", "\r"},
      {"\nw" + IAC + SB + OPT_TTYPE + NUL + "vt100" + IAC, "w"},
      {SE + "v", "v"},
  };
  for (const auto& p : pieces) {
    ASSERT_TRUE(WriteAll(line.peer, p.piece));
    if (p.data.empty()) {
      Absorb(driver, door);
    } else {
      EXPECT_EQ(door.ReceiveUpTo(p.data.size()), p.data);
    }
  }
  EXPECT_EQ(ReadAvailable(line.peer, 2000), IAC + WONT + OPT_TTYPE) << "only the unsupported option is answered";
  EXPECT_TRUE(door.Status().carrier);
}

struct LossCase {
  const char* name;
  friend void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(int& peer)> act;
  bool sends = false;  // the loss shows only when the door sends
};

class HostFossilCarrierLoss : public testing::TestWithParam<LossCase> {};

// Also while output in UTF-8 is in the hands of the driver's writer thread, which ends
// with the visit.
TEST_P(HostFossilCarrierLoss, IsSeenAtTheNextStatus) {
  // A SIGPIPE would end the test binary: the driver must never raise one.
  struct sigaction default_action {}, previous {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, &previous);
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "written in the background" : "written by the driver");
    SocketCaller caller;
    auto& [line, driver, door] = caller;
    ASSERT_GE(driver.WaitDescriptor(), 0);
    ASSERT_TRUE(door.Status().carrier);
    if (background) {
      driver.UseUtf8(true);
      door.Send(AsciiPattern(5 * HostFossil::kBlock));
    }
    GetParam().act(line.peer);
    if (GetParam().sends) {
      door.Send(std::string(3 * HostFossil::kBlock, 'x'));
      door.Flush();
    } else {
      EXPECT_EQ(door.ReceiveUpTo(1, 5000), "");
    }
    Absorb(driver, door);
    EXPECT_FALSE(door.Status().carrier);
    EXPECT_TRUE(driver.HasBufferedInput()) << "a door must look at the status before it sleeps";
    door.Send(background ? std::string(5 * HostFossil::kBlock, 'a') : "after");
    door.Flush();
    EXPECT_FALSE(door.Status().carrier) << "the loss stays";
    door.Deinit();
    EXPECT_FALSE(driver.writes_in_background());
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFossilCarrierLoss,
    testing::Values(LossCase{"PeerCloses", [](int& peer) { close(peer); peer = -1; }},
                    LossCase{"PeerShutsDown", [](int& peer) { shutdown(peer, SHUT_RDWR); }},
                    LossCase{"PeerEndsItsSending", [](int& peer) { shutdown(peer, SHUT_WR); }},
                    LossCase{"WriteFails", [](int& peer) { shutdown(peer, SHUT_RD); }, true}),
    [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST(HostFossil, LoweringDtrEndsTheConnectionAfterWhatWasSent) {
  {
    SocketCaller caller;
    auto& [line, driver, door] = caller;
    ASSERT_GE(driver.WaitDescriptor(), 0);
    door.Send("bye");
    door.SetDtr(false);
    EXPECT_EQ(ReadFor(line.peer, 3), "bye");
    EXPECT_TRUE(SeesEndOfFile(line.peer));
    EXPECT_FALSE(door.Status().carrier);
    door.SetDtr(true);
    EXPECT_FALSE(door.Status().carrier);
    door.Deinit();
  }
  {
    fossil_peers::Pty pty;
    ASSERT_GE(pty.master, 0);
    pty.CloseSlave();
    ScopedSetting com1(1, pty.path);
    HostFossil driver;
    Door door(driver);
    ASSERT_TRUE(door.Present());
    door.Send("bye");
    door.SetDtr(false);
    EXPECT_EQ(ReadFor(pty.master, 3), "bye");
    EXPECT_TRUE(SeesEndOfFile(pty.master)) << "a pty without a DTR line is hung up by letting it go";
    EXPECT_FALSE(door.Status().carrier);
    EXPECT_EQ(driver.WaitDescriptor(), -1);
  }
}

struct PushCase {
  const char* name;
  friend void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(HostFossil&, Door&, FakeClock&)> then;
};

class HostFossilPush : public testing::TestWithParam<PushCase> {};

// With the clock standing still nothing is sent for its age; the door's output waits in
// the driver until one of the push rules sends it.
TEST_P(HostFossilPush, OutputLeavesWithoutAnyFurtherCall) {
  FakeClock clock;
  SocketCaller caller(FrozenClock(clock));
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  door.Send("hello");
  EXPECT_EQ(ReadAvailable(line.peer, 0), "") << "output goes to the kernel in blocks";
  GetParam().then(driver, door, clock);
  EXPECT_EQ(ReadFor(line.peer, 5, 2000), "hello");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HostFossilPush,
    testing::Values(PushCase{"TwoStatusRequestsInARow",
                             [](HostFossil&, Door& door, FakeClock&) {
                               door.Status();
                               door.Status();
                             }},
                    PushCase{"PushOutput", [](HostFossil& driver, Door&, FakeClock&) { driver.PushOutput(); }},
                    PushCase{"AnyRequestOnceOutputIsOld",
                             [](HostFossil&, Door& door, FakeClock& clock) {
                               clock.Advance(HostFossil::kLingerNs);
                               door.Status();
                             }},
                    PushCase{"Flush", [](HostFossil&, Door& door, FakeClock&) { door.Flush(); }}),
    [](const testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

// After a quiet spell the caller sees the start of the output without waiting for a whole
// block, whether the door's bytes come the long way or straight into the open window.
TEST(HostFossil, AfterAQuietSpellTheFirstBytesLeaveAtOnce) {
  const std::string text(300, 'q');
  const std::function<void(HostFossil&, Door&)> senders[] = {
      [&](HostFossil&, Door& door) { door.Send(text); },
      [&](HostFossil& driver, Door& door) {
        for (char c : text) {
          if (!driver.Window().CarrierKnownPresent()) door.Status();
          if (!driver.Window().TakeIntoWindow(static_cast<uint8_t>(c))) door.Transmit(static_cast<uint8_t>(c));
        }
      },
  };
  for (size_t i = 0; i < std::size(senders); ++i) {
    FakeClock clock;
    SocketCaller caller(FrozenClock(clock));
    auto& [line, driver, door] = caller;
    clock.Advance(HostFossil::kLingerNs);
    senders[i](driver, door);
    const std::string seen = ReadAvailable(line.peer, 1000);
    EXPECT_GE(seen.size(), 128u) << "sender " << i;
    EXPECT_LT(seen.size(), text.size()) << "sender " << i << ": the rest waits for its block or a push";
  }
}

TEST(HostFossil, ReceiveWaitPushesOutputFirst) {
  SocketCaller caller;
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  std::string seen_by_peer;
  std::thread peer([&seen_by_peer, fd = line.peer] {
    seen_by_peer = ReadFor(fd, 5, 5000);
    WriteAll(fd, "k");
  });
  door.Send("hello");
  EXPECT_EQ(door.Receive(), 'k');
  peer.join();
  EXPECT_EQ(seen_by_peer, "hello");
}

TEST(HostFossil, StatusCostsNoSystemCallWhileTheLineStateIsFresh) {
  FakeClock clock;
  SocketCaller caller(FrozenClock(clock));
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  door.Status();
  const uint64_t before = driver.system_calls();
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(door.Status().carrier);
  EXPECT_EQ(driver.system_calls(), before);

  // A byte that came is seen once what the driver knows is old enough to ask again.
  ASSERT_TRUE(WriteAll(line.peer, "q"));
  EXPECT_FALSE(door.Status().waiting);
  clock.Advance(HostFossil::kStaleNs);
  EXPECT_TRUE(door.Status().waiting);
  EXPECT_EQ(door.Receive(), 'q');
  // So is a hang-up.
  shutdown(line.peer, SHUT_WR);
  EXPECT_TRUE(door.Status().carrier);
  clock.Advance(HostFossil::kStaleNs);
  EXPECT_FALSE(door.Status().carrier);
}

// Puts `text` into the open window and asks the inline status, as a display does between
// two blocks; true when the driver answered inline. The window opens at a status that asked
// the kernel, and the inline answer holds only until the coarse clock's next tick, so a
// try that met a tick is made again.
bool InlineQuietAfter(HostFossil& driver, Door& door, std::string_view text) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    door.Status();
    door.Status();
    if (!driver.Window().TakeRunIntoWindow(text)) return false;
    if (driver.Window().QuietLineKnown()) return true;
  }
  return false;
}

TEST(HostFossil, StatusBetweenPiecesOfOutputIsAnsweredInlineButNotTwiceInARow) {
  SocketCaller caller;
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  ASSERT_TRUE(InlineQuietAfter(driver, door, "hello"));
  // A second status with no output between is a poll of a key wait: the long way, which
  // sends what waits first.
  EXPECT_FALSE(driver.Window().QuietLineKnown());
  EXPECT_TRUE(door.Status().carrier);
  EXPECT_EQ(ReadFor(line.peer, 5, 2000).substr(0, 5), "hello");
}

TEST(HostFossil, KeyFromTheCallerIsSeenWhileOutputRunsWithInlineStatuses) {
  SocketCaller caller;
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  std::thread peer([fd = line.peer] {
    ReadFor(fd, 1, 5000);
    WriteAll(fd, "s");
    ReadFor(fd, 1 << 30, 500);  // keeps reading so that output never stalls
  });
  const std::string block(80, 'x');
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    if (!driver.Window().TakeRunIntoWindow(block)) door.Send(block);
    if (!driver.Window().QuietLineKnown()) seen = door.Status().waiting;
  }
  EXPECT_TRUE(seen) << "the caller's key was never reported";
  if (seen) {
    EXPECT_EQ(door.Receive(), 's');
  }
  shutdown(line.peer, SHUT_RDWR);
  peer.join();
}

TEST(HostFossil, OutputWithACarrierTestBeforeEveryByteTakesFewSystemCalls) {
  FakeClock clock;
  SocketCaller caller(FrozenClock(clock));
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  constexpr size_t kTotal = 1 << 20;
  std::string received;
  std::thread peer([&received, fd = line.peer] { received = ReadFor(fd, kTotal, 10000); });
  std::string piece(80, ' ');
  const uint64_t before = driver.system_calls();
  for (size_t sent = 0; sent < kTotal; sent += piece.size()) {
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>('A' + (sent + i) % 26);
    door.Send(std::string_view(piece).substr(0, std::min(piece.size(), kTotal - sent)));
  }
  door.Flush();
  const uint64_t calls = driver.system_calls() - before;
  peer.join();
  ASSERT_EQ(received.size(), kTotal);
  for (size_t i = 0; i < kTotal; i += 4093) ASSERT_EQ(received[i], static_cast<char>('A' + i % 26)) << i;
  std::printf("1 MiB in 80-byte pieces: %llu system calls (%.3f per KiB)\n", static_cast<unsigned long long>(calls),
              static_cast<double>(calls) / 1024);
  EXPECT_LT(calls, kTotal / 1024) << "fewer than one system call per KiB";
}

// A socket with small buffers whose peer reads `total` bytes in small pieces, resting
// between them, for at most `patience_ms` in all.
struct SlowPeer {
  SlowPeer(size_t total, int buffer_size, int pause_us, int patience_ms) {
    setsockopt(line.door, SOL_SOCKET, SO_SNDBUF, &buffer_size, sizeof buffer_size);
    setsockopt(line.peer, SOL_SOCKET, SO_RCVBUF, &buffer_size, sizeof buffer_size);
    reader = std::thread([this, total, pause_us, patience_ms] {
      char buffer[2048];
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
      while (received.size() < total && std::chrono::steady_clock::now() < end) {
        pollfd p{line.peer, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(line.peer, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
        usleep(static_cast<useconds_t>(pause_us));
      }
    });
  }
  ~SlowPeer() { Finish(); }
  const std::string& Finish() {
    if (reader.joinable()) reader.join();
    return received;
  }
  SocketPair line;
  std::string received;
  std::thread reader;
};

TEST(HostFossil, LargeOutputToASlowReaderArrivesWholeAndInOrder) {
  constexpr size_t kTotal = 4 << 20;
  SlowPeer peer(kTotal, 16 * 1024, 100, 60000);
  ScopedSetting com1(1, peer.line.DoorSetting());
  HostFossil driver({.stall_ms = 10000});
  Door door(driver);
  ASSERT_TRUE(door.Present());
  peer.line.HandOver();
  std::string data(kTotal, '\0');
  for (size_t i = 0; i < kTotal; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  door.Send(data);
  door.Flush();
  const std::string& received = peer.Finish();
  EXPECT_TRUE(door.Status().carrier);
  ASSERT_EQ(received.size(), kTotal);
  EXPECT_TRUE(received == data) << "bytes lost or out of order";
}

// The door's socket is filled before it is handed over, and its peer never reads.
struct StuckLine {
  SocketPair line;
  std::atomic<bool> released{false};
  std::string drained;
  std::thread watchdog;
  StuckLine() {
    const int small = 8 * 1024;
    setsockopt(line.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(line.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string fill(4096, 'f');
    while (send(line.door, fill.data(), fill.size(), MSG_DONTWAIT) > 0) {
    }
    // Should the driver not give up on its own, the peer starts reading after a while, so
    // that the test fails instead of hanging.
    watchdog = std::thread([this] {
      for (int i = 0; i < 1000 && !released; ++i) usleep(10'000);
      char buffer[4096];
      for (;;) {
        pollfd p{line.peer, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) break;
        const ssize_t n = read(line.peer, buffer, sizeof buffer);
        if (n <= 0) break;
        drained.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  ~StuckLine() { Release(); }
  void Release() {
    released = true;
    if (watchdog.joinable()) watchdog.join();
  }
};

TEST(HostFossil, StuckPeerEndsAFlushAsCarrierLoss) {
  StuckLine stuck;
  ScopedSetting com1(1, stuck.line.DoorSetting());
  HostFossil driver({.stall_ms = 200});
  Door door(driver);
  ASSERT_TRUE(door.Present());
  stuck.line.HandOver();
  door.Send("tail");
  door.Flush();
  EXPECT_FALSE(door.Status().carrier);
  stuck.Release();
  EXPECT_EQ(stuck.drained.find("tail"), std::string::npos);
}

// The BBS's signal came before the wait for room began: the wait must not begin, or the door
// would act on it only once the stall bound had passed (and taken the line for gone).
TEST(HostFossil, ASignalNotedBeforeAWaitForRoomEndsIt) {
  test_support::DoorSignals signals;
  StuckLine stuck;
  ScopedSetting com1(1, stuck.line.DoorSetting());
  HostFossil driver({.stall_ms = 5000, .deinit_ms = 100});
  Door door(driver);
  ASSERT_TRUE(door.Present());
  stuck.line.HandOver();
  door.Send("tail");
  raise(SIGTERM);
  door.Flush();
  const bool carrier = door.Status().carrier;
  EXPECT_TRUE(platform::TakeTerminateSignal());
  EXPECT_TRUE(carrier) << "the flush waited out the stall bound";
}

// A caller who reads slowly may keep the door waiting for room for long: the door's watch
// runs in between (and may end the program from there), and what the watch sends itself
// joins the output without a wait of its own inside the wait.
struct WatchEnds {};
namespace output_watch {
Door* door = nullptr;
int runs = 0;
void Watch() {
  if (++runs == 1) door->Send(std::string(3 * HostFossil::kBlock, 'w'));
  if (runs == 3) throw WatchEnds{};
}
}  // namespace output_watch

TEST(HostFossil, AWaitForRoomLetsTheDoorsWatchRun) {
  StuckLine stuck;
  ScopedSetting com1(1, stuck.line.DoorSetting());
  HostFossil driver({.stall_ms = 60000, .deinit_ms = 100});
  Door door(driver);
  ASSERT_TRUE(door.Present());
  stuck.line.HandOver();
  output_watch::door = &door;
  output_watch::runs = 0;
  platform::SetOutputWaitWatch(output_watch::Watch);
  const auto start = std::chrono::steady_clock::now();
  bool ended = false;
  try {
    door.Send("tail");
    door.Flush();
  } catch (const WatchEnds&) {
    ended = true;
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  platform::SetOutputWaitWatch(nullptr);
  stuck.Release();
  EXPECT_TRUE(ended) << "the watch never ended the wait";
  EXPECT_EQ(output_watch::runs, 3);
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(HostFossil, StuckPeerCannotHoldUpDeinit) {
  StuckLine stuck;
  ScopedSetting com1(1, stuck.line.DoorSetting());
  HostFossil driver({.stall_ms = 60000, .deinit_ms = 200});
  Door door(driver);
  ASSERT_TRUE(door.Present());
  stuck.line.HandOver();
  door.Send("tail");
  door.Deinit();
  stuck.Release();
  EXPECT_EQ(stuck.drained.find("tail"), std::string::npos) << "deinit waited past its bound";
}

// A terminal line keeps to small blocks, so that a stop key does not leave seconds of
// output still to come at modem speeds. With the clock standing still only the block rule
// sends: the first block goes to the kernel with no push at all, where a socket's larger
// block would still be held. (The pty may take only part of it at once.)
TEST(HostFossil, TerminalLineOutputLeavesInSmallBlocks) {
  FakeClock clock;
  fossil_peers::Pty pty;
  ASSERT_GE(pty.master, 0);
  ScopedSetting com1(1, pty.path);
  pty.CloseSlave();
  HostFossil driver(FrozenClock(clock));
  Door door(driver);
  ASSERT_TRUE(door.Present());
  door.Send(std::string(HostFossil::kTerminalBlock + 500, 'b'));
  EXPECT_GE(ReadAvailable(pty.master, 200).size(), HostFossil::kTerminalBlock / 4);
  std::thread reader([fd = pty.master] { ReadFor(fd, 1 << 20, 1000); });
  door.Deinit();
  reader.join();
}

struct PtyCase {
  const char* name;
  friend void PrintTo(const PtyCase& c, std::ostream* os) { *os << c.name; }
  bool hand_over_descriptor;
};

// The pty's settings are read on the master: the same terminal, seen from the caller's side.
class HostFossilPty : public testing::TestWithParam<PtyCase> {
 protected:
  void SetUp() override {
    ASSERT_GE(pty_.master, 0);
    ASSERT_EQ(tcgetattr(pty_.master, &before_), 0);
    const bool handed = GetParam().hand_over_descriptor;
    setting_.emplace(1, handed ? "fd:" + std::to_string(pty_.slave) : pty_.path);
    if (!handed) pty_.CloseSlave();
    ASSERT_TRUE(door_.Present());
    if (handed) pty_.slave = -1;  // the driver's to close now
  }

  fossil_peers::Pty pty_;
  termios before_{};
  std::optional<ScopedSetting> setting_;
  HostFossil driver_;
  Door door_{driver_};
};

TEST_P(HostFossilPty, RawBothWaysAndHangUp) {
  // ^C, ^S, ^D, CR and the rest arrive as they are, and nothing comes back as an echo.
  ASSERT_TRUE(WriteAll(pty_.master, AllByteValues()));
  EXPECT_EQ(door_.ReceiveUpTo(256), AllByteValues());
  door_.Send(AllByteValues());
  door_.Flush();
  EXPECT_EQ(ReadFor(pty_.master, 256), AllByteValues());
  EXPECT_EQ(ReadAvailable(pty_.master, 50), "");
  EXPECT_TRUE(door_.Status().carrier);
  close(pty_.master);
  pty_.master = -1;
  EXPECT_EQ(door_.ReceiveUpTo(1, 5000), "");
  EXPECT_FALSE(door_.Status().carrier);
  door_.Deinit();
}

TEST_P(HostFossilPty, SettingsRestoredAtDeinit) {
  termios during{};
  ASSERT_EQ(tcgetattr(pty_.master, &during), 0);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  door_.Send("x");
  door_.Deinit();
  EXPECT_EQ(ReadFor(pty_.master, 1), "x") << "output buffered at deinit still goes";
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.master, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
}

INSTANTIATE_TEST_SUITE_P(Lines, HostFossilPty,
                         testing::Values(PtyCase{"DevicePath", false}, PtyCase{"HandedOverSlave", true}),
                         [](const testing::TestParamInfo<PtyCase>& info) { return std::string(info.param.name); });

// Starts the driver listening in a thread and connects to it; retried on another port
// when the one chosen was taken meanwhile. Returns the client's socket, or -1.
int ListenAndConnect(Door& door, int family, const std::string& address_text, bool telnet) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint16_t port = fossil_peers::FreePort(family);
    if (port == 0) return -1;
    ScopedSetting com1(1, "listen:" + address_text + ":" + std::to_string(port) + (telnet ? ":telnet" : ""));
    std::atomic<uint16_t> ax{0};
    std::atomic<bool> done{false};
    std::thread waiting([&] {
      ax = door.Init();
      done = true;
    });
    int client = -1;
    while (!done && client < 0) client = fossil_peers::ConnectLoopback(family, port, 200);
    waiting.join();
    if (ax == fossil::kSignature && client >= 0) return client;
    if (client >= 0) close(client);
  }
  return -1;
}

struct ListenCase {
  const char* name;
  friend void PrintTo(const ListenCase& c, std::ostream* os) { *os << c.name; }
  int family;
  const char* address;
};

class HostFossilListen : public testing::TestWithParam<ListenCase> {};

TEST_P(HostFossilListen, TakesOneTelnetCaller) {
  if (fossil_peers::FreePort(GetParam().family) == 0) GTEST_SKIP() << "no loopback address of this family here";
  HostFossil driver;
  Door door(driver);
  const int client = ListenAndConnect(door, GetParam().family, GetParam().address, true);
  ASSERT_GE(client, 0);
  EXPECT_EQ(ReadFor(client, kOffers.size()), kOffers);
  ASSERT_TRUE(WriteAll(client, kAcknowledgements + IAC + DO + OPT_TTYPE + "hi\r\n"));
  EXPECT_EQ(door.ReceiveUpTo(3), "hi\r");
  EXPECT_EQ(ReadAvailable(client, 1000), IAC + WONT + OPT_TTYPE);
  door.Send("\xFFok");
  door.Flush();
  EXPECT_EQ(ReadFor(client, 4), "\xFF\xFFok");
  door.SetDtr(false);
  EXPECT_TRUE(SeesEndOfFile(client));
  door.Deinit();
  close(client);
}

// Both ends of a TCP connection on the loopback address: the BBS's end and the client's.
// A client receive buffer, when given, is set before the connection opens, so that its
// window is small from the start.
std::pair<int, int> LoopbackConnection(int client_receive_buffer = 0) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage storage;
  socklen_t length = fossil_peers::LoopbackAddress(AF_INET, 0, storage);
  int accepted = -1, client = -1;
  if (bind(listener, reinterpret_cast<sockaddr*>(&storage), length) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&storage), &length) == 0) {
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client_receive_buffer > 0) {
      setsockopt(client, SOL_SOCKET, SO_RCVBUF, &client_receive_buffer, sizeof client_receive_buffer);
    }
    if (connect(client, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
      accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } else {
      close(client);
      client = -1;
    }
  }
  close(listener);
  return {accepted, client};
}

// The door's close is the connection's last and the caller's last key is still unread: a
// reset then would throw away what the kernel still holds for a slow caller. Nothing of it
// may be lost, at the end of a visit or at the door's own hang-up.
TEST(HostFossil, ATcpCallerWithAKeyUnreadGetsAllOutputBeforeTheClose) {
  std::string output(16000, '\0');
  for (size_t i = 0; i < output.size(); ++i) output[i] = static_cast<char>('a' + i % 26);
  for (const bool hang_up_first : {false, true}) {
    SCOPED_TRACE(hang_up_first ? "hang-up, then deinit" : "deinit");
    // A small window keeps most of the output in the door's kernel until the caller reads.
    const auto [line, client] = LoopbackConnection(2048);
    ASSERT_GE(line, 0);
    ASSERT_GE(client, 0);
    ScopedSetting com1(1, "fd:" + std::to_string(line));
    HostFossil driver;
    Door door(driver);
    ASSERT_TRUE(door.Present());
    door.Send(output);
    ASSERT_TRUE(WriteAll(client, "x"));
    std::string received;
    std::thread caller([&, client_fd = client] {
      usleep(200'000);
      received = ReadFor(client_fd, output.size());
    });
    if (hang_up_first) {
      door.SetDtr(false);
      EXPECT_FALSE(door.Status().carrier);
    }
    door.Deinit();
    caller.join();
    EXPECT_EQ(received.size(), output.size());
    EXPECT_TRUE(received == output);
    close(client);
  }
}

// A client's Synch (IAC DM) goes with its IAC as TCP urgent data; no byte of it is a key.
TEST(HostFossil, ATelnetSynchSentAsUrgentDataLeavesNoByteForTheDoor) {
  for (const bool handed_over : {true, false}) {
    SCOPED_TRACE(handed_over ? "fd:N:telnet" : "listen:...:telnet");
    HostFossil driver;
    Door door(driver);
    int client = -1, bbs_copy = -1;
    std::optional<ScopedSetting> com1;
    if (handed_over) {
      const auto [bbs_end, client_end] = LoopbackConnection();
      ASSERT_GE(bbs_end, 0);
      client = client_end;
      bbs_copy = dup(bbs_end);
      com1.emplace(1, "fd:" + std::to_string(bbs_end) + ":telnet");
      ASSERT_TRUE(door.Present());
    } else {
      client = ListenAndConnect(door, AF_INET, "127.0.0.1", true);
    }
    ASSERT_GE(client, 0);
    EXPECT_EQ(ReadFor(client, kOffers.size()), kOffers);
    ASSERT_EQ(send(client, IAC.data(), 1, MSG_OOB), 1);
    ASSERT_TRUE(WriteAll(client, "\xF2y"));
    EXPECT_EQ(door.ReceiveUpTo(1), "y");
    EXPECT_EQ(door.ReceiveUpTo(1, 200), "");
    door.Deinit();
    if (handed_over) {
      int inline_urgent = -1;
      socklen_t length = sizeof inline_urgent;
      ASSERT_EQ(getsockopt(bbs_copy, SOL_SOCKET, SO_OOBINLINE, &inline_urgent, &length), 0);
      EXPECT_EQ(inline_urgent, 0) << "the BBS's socket was left with its urgent data inline";
      close(bbs_copy);
    }
    close(client);
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, HostFossilListen,
                         testing::Values(ListenCase{"IPv4", AF_INET, "127.0.0.1"}, ListenCase{"IPv6", AF_INET6, "[::1]"}),
                         [](const testing::TestParamInfo<ListenCase>& info) { return std::string(info.param.name); });

TEST(HostFossil, ListenWithoutTelnetIsABinaryLineAndTakesOnlyOneCaller) {
  HostFossil driver;
  Door door(driver);
  const int client = ListenAndConnect(door, AF_INET, "127.0.0.1", false);
  ASSERT_GE(client, 0);
  sockaddr_in self{};
  socklen_t length = sizeof self;
  ASSERT_EQ(getpeername(client, reinterpret_cast<sockaddr*>(&self), &length), 0);
  const int second = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_NE(connect(second, reinterpret_cast<sockaddr*>(&self), length), 0) << "the listening socket was closed";
  close(second);
  door.Send(AllByteValues());
  door.Flush();
  EXPECT_EQ(ReadFor(client, 256), AllByteValues());
  ASSERT_TRUE(WriteAll(client, AllByteValues()));
  EXPECT_EQ(door.ReceiveUpTo(256), AllByteValues());
  close(client);
  EXPECT_EQ(door.ReceiveUpTo(1, 5000), "");
  EXPECT_FALSE(door.Status().carrier);
}

void NoteSignal(int) {}

// The BBS's end and hang-up signals end the wait with the end noted for the door; any other
// signal (a terminal's size change) only wakes it.
TEST(HostFossil, ListenWaitEndsOnTheDoorsSignalsOnly) {
  test_support::DoorSignals door_signals;
  platform_test::CapturedNotices notices;
  struct sigaction note {}, previous {};
  note.sa_handler = NoteSignal;
  sigemptyset(&note.sa_mask);
  sigaction(SIGUSR1, &note, &previous);
  const uint16_t port = fossil_peers::FreePort();
  ASSERT_NE(port, 0);
  ScopedSetting com1(1, "listen:127.0.0.1:" + std::to_string(port));
  HostFossil driver;
  Door door(driver);
  std::atomic<uint16_t> ax{fossil::kSignature};
  std::atomic<bool> done{false};
  std::thread waiting([&] {
    ax = door.Init();
    done = true;
  });
  const pthread_t thread = waiting.native_handle();
  for (int i = 0; i < 20 && !done; ++i) {
    pthread_kill(thread, SIGUSR1);
    usleep(10'000);
  }
  const bool woken_only = !done;
  pthread_kill(thread, SIGTERM);
  for (int i = 0; i < 500 && !done; ++i) usleep(10'000);
  const bool ended = done;
  if (!ended) close(fossil_peers::ConnectLoopback(AF_INET, port, 1000));  // let the thread go
  waiting.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(woken_only) << "a signal that is not the door's ended the wait";
  EXPECT_TRUE(ended);
  EXPECT_NE(ax, fossil::kSignature);
  EXPECT_TRUE(platform::TakeTerminateSignal());
  EXPECT_EQ(notices.lines, std::vector<std::string>{"Waiting for a caller on 127.0.0.1:" + std::to_string(port) + "..."});
  EXPECT_EQ(platform_test::ScreenRow(1), notices.lines[0]);
}

// The sysop's keys during the wait act on nothing: they are gone when the caller comes,
// except the exit key, which ends the wait as the end signal does.
TEST(HostFossil, ListenWaitDropsTheSysopsKeysAndEndsOnAltX) {
  test_support::DoorSignals door_signals;
  platform_test::CapturedNotices notices;
  platform::FakeKeyboard keys;
  platform::UseKeyboard(&keys);
  HostFossil driver;
  Door door(driver);
  keys.Type("\r");
  keys.PressExtended(platform::scan::kAltH);
  const int client = ListenAndConnect(door, AF_INET, "127.0.0.1", false);
  EXPECT_GE(client, 0);
  if (client >= 0) close(client);
  EXPECT_EQ(keys.Pending(), 0u) << "a key typed before the caller came was kept for the visit";
  EXPECT_FALSE(platform::SignalPending());
  door.Deinit();

  keys.Type("x");
  keys.PressExtended(platform::scan::kAltX);
  keys.Type("\r");
  const uint16_t port = fossil_peers::FreePort();
  ScopedSetting com1(1, "listen:127.0.0.1:" + std::to_string(port));
  EXPECT_NE(door.Init(), fossil::kSignature);
  EXPECT_EQ(keys.Pending(), 0u);
  EXPECT_TRUE(platform::TakeTerminateSignal());
  EXPECT_LT(fossil_peers::ConnectLoopback(AF_INET, port, 200), 0) << "the door still listens";
  platform::UseKeyboard(nullptr);
}

// Debian's telnet client under a pty, as a caller would use it.
TEST(HostFossil, TelnetProgramAsTheCaller) {
  const char* telnet = "/usr/bin/telnet";
  if (access(telnet, X_OK) != 0) GTEST_SKIP() << telnet << " is not installed (scripts/install-deps.sh installs it)";
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(telnet, "telnet", "-8", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pollfd incoming{listener, POLLIN, 0};
  const int connection = poll(&incoming, 1, 10000) == 1 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  close(listener);
  if (connection >= 0) {
    ScopedSetting com1(1, "fd:" + std::to_string(connection) + ":telnet");
    HostFossil driver;
    Door door(driver);
    EXPECT_TRUE(door.Present());
    door.Send("READY \xFF!\r\n");
    door.Flush();
    std::string screen;
    for (int i = 0; i < 100 && screen.find("READY") == std::string::npos; ++i) screen += ReadAvailable(terminal, 50);
    EXPECT_NE(screen.find("READY \xFF!"), std::string::npos) << screen;
    ASSERT_TRUE(WriteAll(terminal, "hi\r"));
    EXPECT_EQ(door.ReceiveUpTo(3), "hi\r") << "nothing of the negotiation reaches the door";
    ASSERT_TRUE(WriteAll(terminal, "a\xFF" "b\r"));
    EXPECT_EQ(door.ReceiveUpTo(4), "a\xFF" "b\r");
    EXPECT_TRUE(door.Status().carrier);
    door.Deinit();
  } else {
    ADD_FAILURE() << "telnet never connected";
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(terminal);
}

}  // namespace

namespace {

using platform::CallerTerminal;
using platform::CursorReport;

TEST(HostFossil, TheSettingsLastWordNamesTheCallersTerminal) {
  const struct {
    const char* suffix;
    CallerTerminal terminal;
  } cases[] = {{"", CallerTerminal::kBbs},      {":bbs", CallerTerminal::kBbs},
               {":vt", CallerTerminal::kVt},    {":telnet:utf8", CallerTerminal::kUtf8},
               {":auto", CallerTerminal::kAuto}};
  for (const auto& c : cases) {
    SocketCaller caller({}, c.suffix);
    EXPECT_GE(caller.driver.WaitDescriptor(), 0) << c.suffix;
    EXPECT_EQ(caller.driver.Terminal(), c.terminal) << c.suffix;
  }
}

// Told to, the driver carries the door's characters as UTF-8, by request and through the
// window, and what the caller types in UTF-8 back as code page 437, also what came before.
TEST(HostFossil, Utf8BothWays) {
  for (const char* suffix : {":utf8", ":telnet:utf8"}) {
    SCOPED_TRACE(suffix);
    SocketCaller caller({}, suffix);
    auto& [line, driver, door] = caller;
    const bool telnet = std::string_view(suffix).find("telnet") != std::string_view::npos;
    if (telnet) ReadFor(line.peer, kOffers.size());
    ASSERT_TRUE(WriteAll(line.peer, "\xC3\xA9"));
    Absorb(driver, door);
    driver.UseUtf8(true);
    door.Send("\x1b[1;33m\xC9\xCD\xBB\x7F\xFF");
    door.Status();
    ASSERT_TRUE(driver.Window().TakeRunIntoWindow("\xDB\xFF!")) << "FFh goes as a character, never doubled";
    door.Flush();
    EXPECT_EQ(ReadAvailable(line.peer, 2000), "\x1b[1;33m╔═╗⌂\u00A0█\u00A0!");
    ASSERT_TRUE(WriteAll(line.peer, "\xE2\x95"));
    Absorb(driver, door);
    ASSERT_TRUE(WriteAll(line.peer, "\x94€x\x7F"));
    EXPECT_EQ(door.ReceiveUpTo(4, 500), "\x82\xC9x\x7F") << "typed before it was told, cut between reads, none for €";
  }
}

// The door's questions go out at once; the caller's terminal answers in its own pieces and
// time, among keys the caller typed.
struct AnswerCase {
  const char* name;
  std::vector<std::string> pieces;  // each written on its own after the question arrived
  int pause_ms;                     // between pieces
  std::vector<CursorReport> reports;
  std::string keys;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class HostFossilQuestions : public testing::TestWithParam<AnswerCase> {};

TEST_P(HostFossilQuestions, AnswersAreTakenOutAndKeysKeptInOrder) {
  const AnswerCase& c = GetParam();
  SocketCaller caller;
  auto& [line, driver, door] = caller;
  const std::string question = "\x1b[6n\x1b[H?\x1b[6n";
  std::thread terminal([&, peer = line.peer] {
    if (ReadFor(peer, question.size()) != question) return;
    for (const std::string& piece : c.pieces) {
      WriteAll(peer, piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
    }
  });
  EXPECT_EQ(driver.AskCursorReports(question, 2, 500), c.reports);
  terminal.join();
  EXPECT_EQ(door.ReceiveUpTo(c.keys.size() + 1, 300), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostFossilQuestions,
    testing::Values(AnswerCase{"Whole", {"\x1b[3;7R\x1b[1;2R"}, 0, {{3, 7}, {1, 2}}, ""},
                    AnswerCase{"CutAcrossReadsAmongKeys", {"a\x1b", "[3;", "7Rb\x1b[", "A\x1b[1;", "2Rc"}, 5,
                               {{3, 7}, {1, 2}}, "ab\x1b[Ac"},
                    AnswerCase{"Garbage", {"\x1b[?1;2c", "xyz"}, 5, {}, "\x1b[?1;2cxyz"},
                    AnswerCase{"None", {}, 0, {}, ""},
                    // After the half second: what was cut is the caller's, a late whole answer is not.
                    AnswerCase{"CutAndLate", {"\x1b[3;7R\x1b[1", "", "", "k\x1b[9;9Rl"}, 250, {{3, 7}},
                               "\x1b[1k" "l"},
                    AnswerCase{"Repeated", {"\x1b[3;7R\x1b[3;7R\x1b[3;7R"}, 0, {{3, 7}, {3, 7}}, "\x1b[3;7R"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace

// ---- Output in UTF-8 to a socket, written from a thread of its own --------------------


TEST(HostFossilInBackground, LargeOutputToASlowReaderArrivesWholeAndInOrder) {
  // Characters that change form and ones that do not, through the window and the long way.
  std::string data = AsciiPattern(2 << 20);
  for (size_t i = 0; i < data.size(); i += 97) data[i] = static_cast<char>(0x80 + i % 128);
  std::string expected;
  platform::AppendCp437AsUtf8(data, expected);
  SlowPeer peer(expected.size(), 16 * 1024, 20, 60000);
  ScopedSetting com1(1, peer.line.DoorSetting());
  HostFossil driver({.stall_ms = 10000});
  Door door(driver);
  ASSERT_TRUE(door.Present());
  peer.line.HandOver();
  driver.UseUtf8(true);
  for (size_t at = 0; at < data.size(); at += 1000) {
    const std::string_view piece = std::string_view(data).substr(at, 1000);
    door.Status();
    if (at % 3000 == 0 || !driver.Window().TakeRunIntoWindow(piece)) door.Send(piece);
  }
  EXPECT_TRUE(driver.writes_in_background());
  door.Flush();
  const std::string& received = peer.Finish();
  EXPECT_TRUE(door.Status().carrier);
  ASSERT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << "bytes lost or out of order";
}

// Whatever the writer has in hand when the door asks for a push, and what the kernel had no
// room for, the caller gets with no further call: a door that waits now must not leave
// output behind. The peer reads slowly, so that the writer's sends are cut short.
TEST(HostFossilInBackground, OutputLeavesWholeBeforeTheDoorWaits) {
  const std::function<void(HostFossil&, Door&)> pushes[] = {
      [](HostFossil& d, Door&) { d.PushOutput(); },
      [](HostFossil&, Door& d) {
        d.Status();
        d.Status();
      },
      [](HostFossil&, Door& d) { d.Flush(); },
  };
  for (size_t i = 0; i < std::size(pushes); ++i) {
    const std::string data = AsciiPattern(5 * HostFossil::kBlock + 123 * i);
    SlowPeer peer(data.size(), 8 * 1024, 200, 3000);
    ScopedSetting com1(1, peer.line.DoorSetting());
    HostFossil driver;
    Door door(driver);
    ASSERT_TRUE(door.Present());
    peer.line.HandOver();
    driver.UseUtf8(true);
    door.Send(data);
    pushes[i](driver, door);
    const std::string& received = peer.Finish();
    EXPECT_TRUE(received == data) << "push " << i << ": " << received.size() << " of " << data.size() << " bytes";
  }
}

// The writer never waits for room: a peer that stops reading leaves the wait to the driver,
// with its stall bound, its watch and its signals, as without the writer.
struct StuckDoor {
  explicit StuckDoor(HostFossilOptions options) : driver(std::move(options)), door(driver) {
    ScopedSetting com1(1, stuck.line.DoorSetting());
    present = door.Present();
    stuck.line.HandOver();
    driver.UseUtf8(true);
  }
  StuckLine stuck;
  HostFossil driver;
  Door door;
  bool present = false;
};

TEST(HostFossilInBackground, AStuckPeerIsWaitedForAsEver) {
  const auto start = std::chrono::steady_clock::now();
  {
    SCOPED_TRACE("the stall bound");
    StuckDoor line({.stall_ms = 200});
    ASSERT_TRUE(line.present);
    line.door.Send(std::string(5 * HostFossil::kBlock, 's') + "tail");
    line.door.Flush();
    EXPECT_FALSE(line.door.Status().carrier);
    line.stuck.Release();
    EXPECT_EQ(line.stuck.drained.find("tail"), std::string::npos);
  }
  {
    SCOPED_TRACE("the watch");
    StuckDoor line({.stall_ms = 60000, .deinit_ms = 100});
    ASSERT_TRUE(line.present);
    output_watch::door = &line.door;
    output_watch::runs = 0;
    platform::SetOutputWaitWatch(output_watch::Watch);
    bool ended = false;
    try {
      line.door.Send(std::string(5 * HostFossil::kBlock, 'w'));
      line.door.Flush();
    } catch (const WatchEnds&) {
      ended = true;
    }
    platform::SetOutputWaitWatch(nullptr);
    EXPECT_TRUE(ended) << "the watch never ended the wait";
    line.door.Deinit();
    EXPECT_FALSE(line.driver.writes_in_background()) << "the writer outlived the deinit";
  }
  {
    SCOPED_TRACE("a signal");
    test_support::DoorSignals signals;
    StuckDoor line({.stall_ms = 5000, .deinit_ms = 100});
    ASSERT_TRUE(line.present);
    line.door.Send(std::string(5 * HostFossil::kBlock, 'g'));
    raise(SIGTERM);
    line.door.Flush();
    const bool carrier = line.door.Status().carrier;
    EXPECT_TRUE(platform::TakeTerminateSignal());
    EXPECT_TRUE(carrier) << "the flush waited out the stall bound";
  }
  {
    SCOPED_TRACE("the deinit's bound");
    StuckDoor line({.stall_ms = 60000, .deinit_ms = 200});
    ASSERT_TRUE(line.present);
    line.door.Send(std::string(5 * HostFossil::kBlock, 'd') + "tail");
    line.door.Deinit();
    EXPECT_FALSE(line.driver.writes_in_background());
    line.stuck.Release();
    EXPECT_EQ(line.stuck.drained.find("tail"), std::string::npos) << "deinit waited past its bound";
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "a wait outlasted its bound";
}

// Leaving UTF-8 ends the writer; what it held still reaches the caller first, in order, and
// in UTF-8 (the door's characters wait in code page 437 for the writer to encode them).
TEST(HostFossilInBackground, LeavingUtf8EndsTheWriterWithNothingLost) {
  SocketCaller caller;
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  driver.UseUtf8(true);
  const std::string first = AsciiPattern(5 * HostFossil::kBlock) + "\xC9\xCD\xBB";
  door.Send(first);
  EXPECT_TRUE(driver.writes_in_background());
  driver.UseUtf8(false);
  EXPECT_FALSE(driver.writes_in_background());
  door.Send("\xC9 after");
  door.Flush();
  std::string expected;
  platform::AppendCp437AsUtf8(first, expected);
  expected += "\xC9 after";
  EXPECT_TRUE(ReadFor(line.peer, expected.size(), 5000) == expected);
}

// Bytes the driver sends of its own (a question to the terminal, a telnet answer) come after
// the door's characters still waiting in code page 437, those in UTF-8.
TEST(HostFossilInBackground, TheDriversOwnBytesComeAfterTheDoorsInOrder) {
  SocketCaller caller;
  auto& [line, driver, door] = caller;
  ASSERT_GE(driver.WaitDescriptor(), 0);
  driver.UseUtf8(true);
  const std::string text = AsciiPattern(5 * HostFossil::kBlock) + "\xC9\xCD";
  door.Send(text);
  EXPECT_TRUE(driver.AskCursorReports("\x1b[6n", 1, 100).empty());
  std::string expected;
  platform::AppendCp437AsUtf8(text, expected);
  expected += "\x1b[6n";
  EXPECT_TRUE(ReadFor(line.peer, expected.size(), 5000) == expected);
}
