// Where the door puts the fix-ups of an xterm-style caller (CR LF after a character lands in
// column 80, ESC[H after ESC[2J), against a model that follows the cursor a byte at a time:
// on bytes cut anywhere, so that sequences cross the pieces and the door's 64-byte windows,
// with every move it follows, long parameter lists, DEL, tabs and stray escapes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>

#include "door/fossil_link.h"
#include "platform/cp437.h"
#include "platform/host_fossil.h"
#include "term/caller_terminal.h"
#include "term/dual_output.h"
#include "term/term_fixture.h"

namespace {

// An xterm-style cursor as the door must follow it, the simplest way: what the caller is
// sent for `text`, fix-ups included.
class CursorModel {
 public:
  explicit CursorModel(bool del_moves) : del_moves_(del_moves) {}
  std::string Send(std::string_view text) {
    std::string out;
    for (char c : text) {
      out += c;
      Byte(static_cast<uint8_t>(c), out);
    }
    return out;
  }

 private:
  static int Number(const std::string& p, size_t n, int fallback) {
    size_t at = 0;
    for (size_t skipped = 0; skipped < n; ++at) {
      if (at == p.size()) return fallback;
      if (p[at] == ';') ++skipped;
    }
    int value = 0;
    for (; at < p.size() && p[at] >= '0' && p[at] <= '9'; ++at) value = std::min(value * 10 + (p[at] - '0'), 1000);
    return value == 0 ? fallback : value;
  }
  static int Clamped(int x) { return std::clamp(x, 1, 80); }

  void Byte(uint8_t b, std::string& out) {
    if (state_ == 1) {
      state_ = b == '[' ? 2 : 0;
      params_.clear();
      return;
    }
    if (state_ == 2) {
      if (b >= 0x40 && b <= 0x7E) {
        state_ = 0;
        Final(static_cast<char>(b), out);
      } else if (b >= 0x20 && params_.size() < 16) {
        params_ += static_cast<char>(b);
      }
      return;
    }
    if (b == 0x1B) {
      state_ = 1;
    } else if (b == '\r') {
      column_ = 1;
    } else if (b == '\b') {
      column_ = std::max(1, column_ - 1);
    } else if (b == '\t') {
      column_ = std::min(80, (column_ - 1) / 8 * 8 + 9);
    } else if (b >= 0x20 && (b != 0x7F || del_moves_)) {
      if (column_ == 80) {
        out += "\r\n";
        column_ = 1;
      } else {
        ++column_;
      }
    }
  }
  void Final(char final, std::string& out) {
    switch (final) {
      case 'H':
      case 'f':
        column_ = Clamped(Number(params_, 1, 1));
        break;
      case 'C':
        column_ = Clamped(column_ + Number(params_, 0, 1));
        break;
      case 'D':
        column_ = Clamped(column_ - Number(params_, 0, 1));
        break;
      case 'G':
        column_ = Clamped(Number(params_, 0, 1));
        break;
      case 's':
        saved_ = column_;
        break;
      case 'u':
        column_ = saved_;
        break;
      case 'J':
        if (params_ == "2") {
          column_ = 1;
          out += "\x1b[H";
        }
        break;
      default:
        break;
    }
  }

  bool del_moves_;
  int state_ = 0;  // text, after ESC, in a sequence
  int column_ = 1, saved_ = 1;
  std::string params_;
};

// Text that is mostly what art is made of, with every kind of byte the cursor cares about
// and sequences of every shape, some too long for a window.
std::string TrickyText(std::mt19937& random, size_t size) {
  auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  const std::string finals = "HfCDGsuJmKAB";
  std::string text;
  while (text.size() < size) {
    switch (below(14)) {
      case 0:
      case 1: {  // a sequence with some numbers
        text += "\x1b[";
        const unsigned numbers = below(4);
        for (unsigned k = 0; k < numbers; ++k) {
          if (k > 0) text += ';';
          text += std::to_string(below(below(3) ? 100 : 2000));
        }
        text += finals[below(static_cast<unsigned>(finals.size()))];
        break;
      }
      case 2:
        text += below(2) ? "\x1b[2J" : "\x1b[0;2J";
        break;
      case 3: {  // a long parameter list, past what is kept and past a window
        text += "\x1b[" + std::string(10 + below(80), below(2) ? ';' : '5') + finals[below(6)];
        break;
      }
      case 4: {  // something that is not a plain sequence
        const char* odd[] = {"\x1b", "\x1b" "7", "\x1b\x1b[", "\x1b[1\r;5H", "\x1b[\x7f" "2C", "\x1b[\xdb" "D", "\x1b[5"};
        text += odd[below(7)];
        break;
      }
      case 5:
        text += "\r\n\b\t\x7f\x0c\x0a"[below(7)];
        break;
      default: {  // characters, many reaching column 80
        const unsigned run = 1 + below(below(4) == 0 ? 120 : 12);
        for (unsigned k = 0; k < run; ++k) text += "ab \xDB\xB1\xCD;5["[below(9)];
      }
    }
  }
  return text;
}

struct Case {
  const char* words;
  bool utf8;
};

class CallerCursor : public test_support::TermFixture, public testing::WithParamInterface<Case> {};

TEST_P(CallerCursor, FixUpsWhereAByteAtATimeModelPutsThem) {
  // The door's own driver on a socket; the caller's end keeps every byte.
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  std::string got;
  std::thread caller([&got, fd = ends[1]] {
    char buffer[8192];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    close(fd);
  });
  setenv("FOSSIL_COM1", ("fd:" + std::to_string(ends[0]) + GetParam().words).c_str(), 1);
  platform::HostFossil driver;
  platform::UseFossil(&driver);
  door::Session.ComPort = 0;
  ASSERT_TRUE(door::FossilInit());
  term::SetUpCallerTerminal();
  std::mt19937 random(20261225);
  CursorModel model(GetParam().utf8);
  std::string expected;
  term::LocalEchoOff = true;
  for (int round = 0; round < 40; ++round) {
    const std::string text = TrickyText(random, 3000);
    // Pieces of one byte up to whole windows and more; now and then the whole text.
    const size_t most = round % 8 == 7 ? text.size() : size_t{1} + random() % 200;
    for (size_t at = 0; at < text.size();) {
      const size_t piece = std::min(text.size() - at, size_t{1} + random() % most);
      const std::string_view part = std::string_view(text).substr(at, piece);
      if (piece == 1 && random() % 2 == 0) {
        term::DoorWriteChar(static_cast<uint8_t>(part[0]));
      } else {
        term::DoorWrite(part);
      }
      expected += model.Send(part);
      at += piece;
    }
  }
  term::LocalEchoOff = false;
  term::UseCallerTerminal(false, true);
  door::FossilDeinit();
  caller.join();
  platform::UseFossil(nullptr);
  unsetenv("FOSSIL_COM1");
  std::string wire = expected;
  if (GetParam().utf8) {
    wire.clear();
    platform::AppendCp437AsUtf8(expected, wire);
  }
  const auto differ = std::mismatch(got.begin(), got.end(), wire.begin(), wire.end());
  const size_t at = static_cast<size_t>(differ.first - got.begin());
  EXPECT_EQ(got.size(), wire.size());
  EXPECT_TRUE(got == wire) << "first difference at byte " << at << ": got "
                           << testing::PrintToString(got.substr(at > 20 ? at - 20 : 0, 60)) << ", the model "
                           << testing::PrintToString(wire.substr(at > 20 ? at - 20 : 0, 60));
}

INSTANTIATE_TEST_SUITE_P(XtermStyle, CallerCursor,
                         testing::Values(Case{":vt", false}, Case{":utf8", true}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.utf8 ? "Utf8" : "Cp437"; });

}  // namespace
