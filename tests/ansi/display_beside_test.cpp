#include "ansi/display_beside.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/ansi_screen.h"
#include "platform/local_console.h"

namespace {

using ansi_test::Rows;
using ansi_test::ScreenRows;

// All the screen holds that the interpreter can change.
struct Shown {
  std::vector<platform::Cell> cells;
  int x, y;
  uint8_t attribute;
  uint64_t bells;
  bool operator==(const Shown&) const = default;
};

Shown Now() {
  const platform::TextScreen& screen = platform::Screen();
  Shown shown{{}, screen.WhereX(), screen.WhereY(), screen.Attribute(), screen.Bells()};
  for (int y = 1; y <= platform::TextScreen::kRows; ++y) {
    for (int x = 1; x <= platform::TextScreen::kMaxColumns; ++x) shown.cells.push_back(screen.CellAt(x, y));
  }
  return shown;
}

// Art that scrolls, moves the cursor back and forth, saves and restores it, clears lines
// and changes colours, so that a piece drawn twice, late or not at all shows.
std::string Art(size_t size) {
  std::string art = "\x1b[2J";
  for (unsigned n = 0; art.size() < size; ++n) {
    art += "\x1b[" + std::to_string(n % 2) + ";" + std::to_string(31 + n % 7) + "m" + std::to_string(n) + " \xB0\xB1\xB2";
    if (n % 5 == 0) art += "\x1b[s\x1b[" + std::to_string(1 + n % 24) + ";" + std::to_string(1 + n % 70) + "H*\x1b[u";
    if (n % 7 == 0) art += "\x1b[3D\x1b[K\r\n";
    if (n % 11 == 0) art += "\x1b[2A\x1b[5C";
  }
  art.resize(size);
  return art;
}

class DisplayBesideTest : public ansi_test::AnsiTest {
 protected:
  // The art drawn in one call, as the screen then is.
  static Shown Direct(const std::string& art) {
    Fresh();
    ansi::AnsiDisplay(art);
    return Now();
  }
};

// Pieces of one buffer, as the file display hands them, and pieces of texts of their own:
// the screen is the one a direct drawing gives, at the end and whenever it is looked at.
TEST_F(DisplayBesideTest, TheScreenIsTheOneDrawnDirectly) {
  const std::string art = Art(200000);
  const Shown direct = Direct(art);

  Fresh();
  for (size_t at = 0; at < art.size(); at += 80) ansi::AnsiDisplayBeside(std::string_view(art).substr(at, 80));
  EXPECT_EQ(Now(), direct);

  Fresh();
  std::vector<std::string> pieces;
  for (size_t at = 0; at < art.size(); at += 7) pieces.push_back(art.substr(at, 7));
  for (const std::string& piece : pieces) ansi::AnsiDisplayBeside(piece);
  ansi::FinishDisplayBeside();
  EXPECT_EQ(Now(), direct);

  // Looked at halfway, the screen is the one the first half gives.
  const std::string half = art.substr(0, 100000);
  const Shown direct_half = Direct(half);
  Fresh();
  for (size_t at = 0; at < art.size(); at += 80) {
    if (at == half.size()) {
      EXPECT_EQ(Now(), direct_half);
    }
    ansi::AnsiDisplayBeside(std::string_view(art).substr(at, 80));
  }
  EXPECT_EQ(Now(), direct);
}

// Once the handing over up to a mark is drawn, the bytes before it may change: what is on
// the screen came from them as they were.
TEST_F(DisplayBesideTest, BytesDrawnUpToAMarkMayBeReused) {
  std::string buffer = Art(64000);
  const Shown direct = Direct(buffer + buffer);
  Fresh();
  for (int round = 0; round < 2; ++round) {
    for (size_t at = 0; at < buffer.size(); at += 80) ansi::AnsiDisplayBeside(std::string_view(buffer).substr(at, 80));
    const uint32_t mark = ansi::HandedBeside();
    ansi::WaitDrawnBeside(mark);
    const std::string kept = buffer;
    std::fill(buffer.begin(), buffer.end(), 'X');
    ansi::FinishDisplayBeside();
    buffer = kept;
  }
  EXPECT_EQ(Now(), direct);
}

// A bell waits on the clock, and a hook is its setter's code: both are taken at once, after
// everything handed over before them.
TEST_F(DisplayBesideTest, BellsAndHooksAreTakenAtOnceInOrder) {
  const std::string before = Art(30000);
  const std::string ring = "\x1b[1;1Hring\a";
  const Shown direct = Direct(before + ring + "after");
  Fresh();
  clock.Set({}, {12, 0, 0, 0});
  ansi::AnsiDisplayBeside(before);
  ansi::AnsiDisplayBeside(ring);
  EXPECT_EQ(clock.Time().hundredths, 10);  // the bell's two waits of 50 ms are over
  ansi::AnsiDisplayBeside("after");
  EXPECT_EQ(Now(), direct);

  static std::string seen;
  seen.clear();
  Fresh();
  ansi::AnsiControlHook = [](uint8_t c) { seen += static_cast<char>(c); };
  ansi::AnsiDisplayBeside("one\r\ntwo");
  EXPECT_EQ(seen, "\r\n");
  EXPECT_EQ(ScreenRows(), Rows({"onetwo"}));
}

}  // namespace
