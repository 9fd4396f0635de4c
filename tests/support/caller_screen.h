// What the caller sees: the bytes the door sent, rendered by an independent terminal
// emulator (libvterm), with the four ways the callers' ANSI-BBS terminals differ from a
// VT-style emulator bridged here: the cursor wraps at once after column 80, ESC[2J also
// homes the cursor, ESC[s/ESC[u save and restore it, and bytes 80h-FFh are CP437 glyphs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct VTerm;

namespace test_support {

struct CallerCell {
  uint32_t code_point = ' ';
  int foreground = 7;  // PC colour numbers, 0-15
  int background = 0;  // 0-7
  bool blink = false;
};

// The caller's terminal: the ANSI-BBS one above, or libvterm as it is, an xterm-style
// terminal, taking code page 437 bytes (as under luit) or speaking UTF-8.
enum class CallerKind { kPc, kVtCp437, kVtUtf8 };

class CallerScreen {
 public:
  explicit CallerScreen(int rows = 24, int columns = 80, CallerKind kind = CallerKind::kPc);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  void Feed(std::string_view bytes);
  // 1-based, as the door counts.
  CallerCell Cell(int x, int y) const;
  int CursorX() const;
  int CursorY() const;
  std::string RowText(int y) const;  // the row as UTF-8, trailing blanks kept
  // What the terminal sent back since the last call (its answers to ESC[6n).
  std::string TakeAnswers();

 private:
  void Emit(std::string_view bytes);
  void FeedByte(uint8_t byte);

  VTerm* vt_;
  int rows_, columns_;
  CallerKind kind_;
  std::string answers_;
  std::string sequence_;  // an escape sequence being collected
  std::string cut_character_;  // UTF-8: the start of a character the last bytes fed cut
};

// Compares the caller's screen with the door's local screen over rows 1..rows: glyphs and
// colours; returns a description of the first difference, or empty when they agree.
std::string CompareWithLocalScreen(const CallerScreen& caller, int rows = 24);

}  // namespace test_support
