#include "ansi/display_beside.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/ansi_screen.h"
#include "platform/byte_file.h"
#include "platform/local_console.h"
#include "support/test_support.h"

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
  // The art as a file of its own, open for the drawing thread.
  void Open(const std::string& art) {
    test_support::WriteFile(dir / "ART.ANS", art);
    file.Close();
    ASSERT_EQ(file.Open(dir / "ART.ANS"), 0);
  }
  // The art's bytes from `at` handed over as the file display hands its blocks.
  void Hand(const std::string& art, size_t at, size_t n) {
    ansi::AnsiDisplayBeside(std::string_view(art).substr(at, n), file, at);
  }

  test_support::TempDir dir;
  platform::ByteFile file;
};

// Blocks of the file, as the file display hands them, and pieces of other sizes: the screen
// is the one a direct drawing gives, at the end and whenever it is looked at.
TEST_F(DisplayBesideTest, TheScreenIsTheOneDrawnDirectly) {
  const std::string art = Art(200000);
  const Shown direct = Direct(art);
  Open(art);
  for (size_t piece : {80, 7, 20000}) {
    SCOPED_TRACE(piece);
    Fresh();
    for (size_t at = 0; at < art.size(); at += piece) Hand(art, at, piece);
    EXPECT_EQ(Now(), direct);
  }

  // Looked at halfway, the screen is the one the first half gives.
  const std::string half = art.substr(0, 100000);
  const Shown direct_half = Direct(half);
  Fresh();
  for (size_t at = 0; at < art.size(); at += 80) {
    if (at == half.size()) {
      EXPECT_EQ(Now(), direct_half);
    }
    Hand(art, at, 80);
  }
  ansi::FinishDisplayBeside();
  EXPECT_EQ(Now(), direct);
}

// A bell waits on the clock, and a hook is its setter's code: both are taken at once, after
// everything handed over before them, from the bytes the door has.
TEST_F(DisplayBesideTest, BellsAndHooksAreTakenAtOnceInOrder) {
  const std::string art = Art(30000) + "\x1b[1;1Hring\a" + "after";
  const Shown direct = Direct(art);
  Open(art);
  Fresh();
  clock.Set({}, {12, 0, 0, 0});
  Hand(art, 0, 30000);
  Hand(art, 30000, 11);
  EXPECT_EQ(clock.Time().hundredths, 10);  // the bell's two waits of 50 ms are over
  Hand(art, 30011, 5);
  EXPECT_EQ(Now(), direct);

  static std::string seen;
  seen.clear();
  Fresh();
  Open("one\r\ntwo");
  ansi::AnsiControlHook = [](uint8_t c) { seen += static_cast<char>(c); };
  ansi::AnsiDisplayBeside("one\r\ntwo", file, 0);
  EXPECT_EQ(seen, "\r\n");
  EXPECT_EQ(ScreenRows(), Rows({"onetwo"}));
}

}  // namespace
