// How the door's text reaches a caller on a socket: 1 MiB of ANSI text through DoorWrite in
// 80-byte pieces, against the same bytes written straight to the socket in 4 KiB blocks.
// A drainer process at the other end reads as fast as it can; the clock stops when it has
// every byte. Throughput is timed without a tracer; system calls are counted in separate
// runs of the sender under strace.
//
//   bench_door_output              timing runs, then the counting runs
//   bench_door_output --time       timing runs only
//   bench_door_output --count      counting runs only
//   bench_door_output --runs N     timing runs per path (5)
//
// Exits 1 when a target it measured is missed, 2 when it could not measure.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "door_against_raw.h"
#include "door_visit.h"
#include "term/dual_output.h"

namespace {

constexpr size_t kTotal = 1 << 20;
constexpr size_t kPiece = 80;
constexpr size_t kRawBlock = 4096;
constexpr double kMaxCallsPerKib = 1.0;
constexpr double kMinShareOfRaw = 0.5;

using bench::Path;

// ---- The text --------------------------------------------------------------------------

constexpr std::array<std::string_view, 16> kWords = {
    "Welcome", "to", "the", "board", "caller", "online", "Node", "message", "files",
    "sysop", "last", "visit", "downloads", "chat", "bulletin", "today"};
// Single and double box lines, corners, tees and shades of code page 437.
constexpr std::array<uint8_t, 14> kBoxBytes = {0xB0, 0xB1, 0xB2, 0xB3, 0xBA, 0xBB, 0xBC,
                                               0xC4, 0xC8, 0xC9, 0xCD, 0xDA, 0xBF, 0xDB};

// One line as a door draws it: colour codes, words and box runs, padded to 78 columns and
// ended by CR LF, so that every piece is a whole line of 80 bytes.
std::string Piece(bench::Random& random) {
  constexpr size_t kBody = kPiece - 2;
  std::string piece;
  for (;;) {
    std::string token;
    const uint32_t kind = random.Below(10);
    if (kind < 2) {
      token = "\x1b[" + std::to_string(random.Below(2)) + ";" + std::to_string(30 + random.Below(8)) + ";" +
              std::to_string(40 + random.Below(8)) + "m";
    } else if (kind < 4) {
      token.assign(1 + random.Below(12), static_cast<char>(kBoxBytes[random.Below(kBoxBytes.size())]));
    } else {
      token = std::string(kWords[random.Below(kWords.size())]) + " ";
    }
    if (piece.size() + token.size() > kBody) break;
    piece += token;
  }
  piece.resize(kBody, ' ');
  return piece + "\r\n";
}

std::string AnsiText() {
  bench::Random random(0x9E3779B97F4A7C15ull);  // the same text in the counting sender
  std::string text;
  while (text.size() < kTotal) text += Piece(random);
  text.resize(kTotal);
  return text;
}

// ---- The two senders -------------------------------------------------------------------

// The text as a remote ANSI caller's door sends it.
void SendDoor(int fd, std::string_view text) {
  if (!bench::StartRemoteAnsiCaller(fd)) bench::Fail(bench::NoDriverAt(fd));
  for (size_t done = 0; done < text.size(); done += kPiece) term::DoorWrite(text.substr(done, kPiece));
  door::FossilFlush();
  door::FossilDeinit();
}

void Send(Path path, int fd, std::string_view text) {
  if (path == Path::kDoor) {
    SendDoor(fd, text);
  } else {
    bench::SendRaw(fd, text, kRawBlock);
  }
}

// ---- Timing ----------------------------------------------------------------------------

// Seconds from the sender's first step until the drainer holds the last byte.
double TimeOnce(Path path, const std::string& text) {
  const auto ends = bench::SocketPair();
  const bench::Drainer drainer = bench::StartDrainer(ends[1], ends[0], text);
  close(ends[1]);
  const int64_t start = bench::MonotonicNs();
  Send(path, ends[0], text);
  const bench::DrainReport result = bench::FinishDrainer(drainer, path, text.size());
  return static_cast<double>(result.done_ns - start) / 1e9;
}

struct Timing {
  double door_mib_s = 0;
  double raw_mib_s = 0;
};

// The paths take turns, so that both see the same machine; the best run of each counts.
Timing TimeBoth(const std::string& text, int runs) {
  double best_door = 1e9, best_raw = 1e9;
  for (int i = 0; i < runs; ++i) {
    best_raw = std::min(best_raw, TimeOnce(Path::kRaw, text));
    best_door = std::min(best_door, TimeOnce(Path::kDoor, text));
  }
  const double mib = static_cast<double>(text.size()) / (1 << 20);
  return {mib / best_door, mib / best_raw};
}

// ---- Counting --------------------------------------------------------------------------

// The sender of a counting run, started under strace by CountOnce.
int SenderMain(Path path, int fd) {
  const std::string text = AnsiText();
  bench::Mark(bench::kBeginMarker);
  Send(path, fd, text);
  bench::Mark(bench::kEndMarker);
  return 0;
}

bench::CallCount CountOnce(Path path, const std::string& text, const std::string& self) {
  const auto ends = bench::SocketPair();
  // The traced sender gets the socket; the drainer stays outside the trace.
  fcntl(ends[0], F_SETFD, 0);
  const bench::Drainer drainer = bench::StartDrainer(ends[1], ends[0], text);
  close(ends[1]);
  const bench::TracedSender sender =
      bench::StartTracedSender(self, "bench_door_output.", path, {std::to_string(ends[0])});
  close(ends[0]);
  if (!bench::FinishTracedSender(sender)) {
    kill(drainer.pid, SIGKILL);
    waitpid(drainer.pid, nullptr, 0);
    unlink(sender.trace.c_str());
    bench::Fail(std::string("the traced ") + bench::PathName(path) + " sender failed");
  }
  // A trace without its markers stays behind for a look; the error names it.
  bench::CallCount count = bench::ParseTrace(sender.trace);
  unlink(sender.trace.c_str());
  bench::FinishDrainer(drainer, path, text.size());
  return count;
}

// ---- Report ----------------------------------------------------------------------------

int BenchMain(const bench::Options& options, const std::string& self) {
  const std::string text = AnsiText();
  const double kib = static_cast<double>(text.size()) / 1024;
  std::printf("door output: %zu bytes of ANSI text, %zu-byte pieces through DoorWrite, to a socket caller\n",
              text.size(), kPiece);
  std::printf("             against %zu-byte writes of the same bytes to the socket\n", kRawBlock);
  bool missed = false;

  if (options.count) {
    const bench::CallCount door = CountOnce(Path::kDoor, text, self);
    const bench::CallCount raw = CountOnce(Path::kRaw, text, self);
    missed |= !bench::ReportCalls(door, raw, kib, kMaxCallsPerKib);
  }

  if (options.time) {
    const Timing timing = TimeBoth(text, options.runs);
    missed |= !bench::ReportThroughput(options.runs, timing.door_mib_s, timing.raw_mib_s, kMinShareOfRaw);
  }
  return missed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--send") return SenderMain(bench::ParsePath(args[1]), std::atoi(args[2].data()));
  return BenchMain(bench::ParseOptions(args), bench::SelfPath());
}
