// The local ANSI interpreter fed any bytes, as a file shown to the caller could hold them.
//
// Input: the bytes as they are, so that ANSI art is a seed as it stands. A hash of them
// picks the window (the whole screen or the door's rows 1-24) and how they are cut.
// Each input is shown three ways on a fresh screen: whole in one call; in pieces of any
// size, some through the text device; and a byte at a time with a control hook that does
// what the default does, which keeps the interpreter off its path for runs of plain text.
// All three must leave the same screen, cursor, attribute, flags and replies, and the
// cursor must stay inside the window after every piece. A fourth way hands the pieces to the
// second thread that draws the file display, with no one to give replies to, and looks at
// the screen now and then: it must leave the same but the replies.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/ansi_display.h"
#include "ansi/display_beside.h"
#include "fuzz/fuzz_support.h"
#include "platform/byte_file.h"
#include "platform/clock.h"
#include "platform/local_console.h"
#include "support/fake_clock.h"

namespace {

struct Outcome {
  std::vector<platform::Cell> cells;
  int columns, x, y;
  platform::Window window;
  uint8_t attribute;
  bool wrap;
  uint16_t report_row, report_col;
  uint64_t bells;
  std::vector<std::string> replies;
};

bool operator==(const platform::Window& a, const platform::Window& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool operator==(const Outcome& a, const Outcome& b) {
  return a.cells == b.cells && a.columns == b.columns && a.x == b.x && a.y == b.y && a.window == b.window &&
         a.attribute == b.attribute && a.wrap == b.wrap && a.report_row == b.report_row &&
         a.report_col == b.report_col && a.bells == b.bells && a.replies == b.replies;
}

std::vector<std::string> replies;

// An answer to ESC[6n names a cursor position inside the window.
void KeepReply(std::string_view reply) {
  FUZZ_CHECK(reply.size() >= 6 && reply.substr(0, 2) == "\x1B[" && reply.back() == 'R');
  const platform::TextScreen& screen = platform::Screen();
  FUZZ_CHECK(reply == "\x1B[" + std::to_string(screen.WhereY()) + ";" + std::to_string(screen.WhereX()) + "R");
  replies.emplace_back(reply);
}

void SameAsAnsiControl(uint8_t c) { ansi::AnsiControl(c); }

void CheckCursor() {
  const platform::TextScreen& screen = platform::Screen();
  const platform::Window& window = screen.GetWindow();
  FUZZ_CHECK(screen.Columns() == 40 || screen.Columns() == 80);
  FUZZ_CHECK(window.left >= 1 && window.top >= 1 && window.right <= screen.Columns() &&
             window.bottom <= platform::TextScreen::kRows);
  FUZZ_CHECK(screen.WhereX() >= 1 && screen.WhereX() <= window.Width());
  FUZZ_CHECK(screen.WhereY() >= 1 && screen.WhereY() <= window.Height());
}

void Begin(bool door_window) {
  platform::ResetScreen();
  ansi::AnsiStart();
  replies.clear();
  ansi::AnsiReplyHook = KeepReply;
  if (door_window) platform::Screen().SetWindow(1, 1, 80, 24);
}

Outcome End() {
  const platform::TextScreen& screen = platform::Screen();
  Outcome outcome{{},          screen.Columns(),   screen.WhereX(),    screen.WhereY(), screen.GetWindow(),
                  screen.Attribute(), ansi::AnsiWrap, ansi::AnsiReportRow, ansi::AnsiReportCol, screen.Bells(),
                  replies};
  for (int y = 1; y <= platform::TextScreen::kRows; ++y) {
    for (int x = 1; x <= platform::TextScreen::kMaxColumns; ++x) outcome.cells.push_back(screen.CellAt(x, y));
  }
  return outcome;
}

// The input as a file, for the thread that reads it again for itself: one file in the
// temporary directory, written afresh for each input.
std::string InputFile(std::string_view text) {
  static const std::string path = [] {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string dir = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/ansi_display_fuzz.XXXXXX";
    FUZZ_CHECK(mkdtemp(dir.data()) != nullptr);
    return dir + "/INPUT.ANS";
  }();
  static const bool removed_at_exit = std::atexit([] {
    std::remove(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
  }) == 0;
  (void)removed_at_exit;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  FUZZ_CHECK(out.good());
  return path;
}

// FNV-1a: the same input is always cut the same way.
uint32_t Hash(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bell waits on this clock, which moves on without real time.
  static platform::FakeClock clock;
  platform::UseClock(&clock);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  uint32_t random = Hash(text);
  const bool door_window = (random & 1) != 0;

  Begin(door_window);
  ansi::AnsiDisplay(text);
  CheckCursor();
  const Outcome whole = End();

  // Pieces of 0 to 16 bytes, now and then up to 300; every other piece through the device.
  Begin(door_window);
  for (size_t at = 0, piece = 0; at <= size; ++piece) {
    random = random * 1103515245u + 12345u;
    const uint32_t r = random >> 16;
    const size_t length = std::min(size - at, static_cast<size_t>((r & 15) == 0 ? r % 301 : r % 17));
    if (piece % 2 == 0) {
      ansi::AnsiDisplay(text.substr(at, length));
    } else {
      ansi::AnsiFile().write(text.data() + at, static_cast<std::streamsize>(length));
      FUZZ_CHECK(ansi::AnsiFile().good());
    }
    CheckCursor();
    if (at == size) break;
    at += length;
  }
  FUZZ_CHECK(End() == whole);

  Begin(door_window);
  ansi::AnsiControlHook = SameAsAnsiControl;
  for (size_t at = 0; at < size; ++at) {
    ansi::AnsiDisplay(text.substr(at, 1));
    CheckCursor();
  }
  ansi::AnsiControlHook = ansi::AnsiControl;
  FUZZ_CHECK(End() == whole);

  Begin(door_window);
  ansi::AnsiReplyHook = ansi::AnsiNoReply;
  platform::ByteFile file;
  FUZZ_CHECK(file.Open(InputFile(text)) == 0);
  for (size_t at = 0, piece = 0; at < size; ++piece) {
    random = random * 1103515245u + 12345u;
    const uint32_t r = random >> 16;
    const size_t length = std::min(size - at, static_cast<size_t>(1 + r % 97));
    ansi::AnsiDisplayBeside(text.substr(at, length), file, at);
    if (piece % 8 == 7) CheckCursor();
    at += length;
  }
  ansi::FinishDisplayBeside();
  Outcome without_replies = whole;
  without_replies.replies.clear();
  FUZZ_CHECK(End() == without_replies);

  platform::UseClock(nullptr);
  return 0;
}
