// The PC text screen kept in memory: 25 rows of 80 (or 40) cells of a code page 437
// character and an attribute, a window, a window-relative cursor and a text attribute.
// This screen is the truth; what the sysop sees on a terminal is drawn from it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// Screen coordinates, 1-based and inclusive.
struct Window {
  int left = 1, top = 1, right = 80, bottom = 25;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// Start and end scan line of the cursor (video BIOS request 01h); start with bit 5 set
// hides it.
struct CursorShape {
  uint8_t start = 6, end = 7;
  bool Hidden() const { return (start & 0x20) != 0; }
  bool operator==(const CursorShape&) const = default;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kMaxColumns = 80;

  TextScreen() { SetMode(80, true); }

  // Text mode: 40 or 80 columns, colour or mono. Clears the screen, resets the window to
  // the whole screen, the attribute to light grey on black and the cursor to 1,1.
  void SetMode(int columns, bool colour);
  int Columns() const { return columns_; }
  bool Colour() const { return colour_; }

  // A window outside the screen or with its corners crossed is ignored. The cursor goes to
  // the window's top left.
  void SetWindow(int left, int top, int right, int bottom);
  const Window& GetWindow() const { return window_; }

  // Window-relative cursor; a move outside the window is ignored.
  void GotoXY(int x, int y);
  int WhereX() const { return x_; }
  int WhereY() const { return y_; }

  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  uint8_t Attribute() const { return attribute_; }
  // As the console's colour calls: a foreground of 16 or more gives colour mod 16 with
  // blink; a background keeps only bits 0-2.
  void SetForeground(uint8_t colour);
  void SetBackground(uint8_t colour);

  // The plain character writer: 7 bell, 8 one column left (never past the window's left
  // edge), 10 next row, 13 column 1, every other byte its glyph; after the window's last
  // column the cursor goes to column 1 of the next row at once, scrolling the window up
  // when that row is below its bottom.
  void WriteChar(uint8_t character) {
    // Most bytes are glyphs written inside the row: that case is kept inline, since every
    // byte the door shows passes here.
    bool control = character == 7 || character == 8 || character == 10 || character == 13;
    if (!control && x_ < window_.Width()) {
      At(window_.left + x_ - 1, window_.top + y_ - 1) = Cell{character, attribute_};
      ++x_;
      dirty_ = true;
      return;
    }
    WriteCharSlow(character);
  }
  void Write(std::string_view text);
  // As Write, but it stops before the first bell, backspace, tab or ESC, the bytes an ANSI
  // reader acts on itself, and says how many bytes it took.
  size_t WriteUpToControl(std::string_view text);
  // For a writer that keeps the cursor and attribute in its own hands while it draws (the
  // ANSI interpreter's fast loop): the cells of window row y from the window's left column,
  // and the cursor put at a window position the caller has checked. Its masked stores may
  // span up to kSpillCells cells past a row's window edge: the cells go on that far past the
  // last row.
  Cell* WindowRow(int y) { return &At(window_.left, window_.top + y - 1); }
  void PlaceCursor(int x, int y) {
    x_ = x;
    y_ = y;
    dirty_ = true;
  }
  static constexpr size_t kSpillCells = kMaxColumns + 16;

  void ClearWindow();
  void ClearEol();
  void InsertLine();
  void DeleteLine();

  // Screen coordinates; outside the screen a blank cell.
  Cell CellAt(int x, int y) const;
  // Puts a cell directly, for renderers of saved screens; ignored outside the screen.
  void PutCell(int x, int y, Cell cell);

  // Under a multitasker the console writes through the video BIOS rather than into video
  // memory; here both end in the same cells, and the flag records the choice.
  void SetBiosOutput(bool on) { bios_output_ = on; }
  bool BiosOutput() const { return bios_output_; }

  void SetCursorShape(CursorShape shape);
  CursorShape GetCursorShape() const { return cursor_shape_; }

  // Bells rung since start; a renderer rings the terminal's bell for new ones.
  uint64_t Bells() const { return bells_; }

  // The PC speaker. The host has none, so a tone that starts rings the bell once.
  void Sound(uint16_t frequency);
  void NoSound() { tone_ = 0; }
  uint16_t Tone() const { return tone_; }  // 0 when silent
  // Changes with every change of cells, cursor or shape, so a renderer can tell when
  // there is something new to draw.
  uint64_t Generation() const {
    if (dirty_) {
      ++generation_;
      dirty_ = false;
    }
    return generation_;
  }

 private:
  void WriteCharSlow(uint8_t character);
  template <bool kAnsiStops>
  size_t WriteRuns(const uint8_t* bytes, size_t size);
  void NewLine();
  Cell& At(int x, int y) {
    return cells_[size_t{rows_[static_cast<size_t>(y - 1)]} * kMaxColumns + static_cast<size_t>(x - 1)];
  }
  void ClearRows(int first_row, int last_row, int left, int right);
  void ScrollUp(int first_row, int last_row);
  void ScrollDown(int first_row, int last_row);
  void Changed() { ++generation_; }
  Cell Blank() const { return Cell{' ', attribute_}; }

  // Row after row of cells, and behind the last row room for whole stores that start in it:
  // a short glyph run is put down as one store that keeps the cells after it.
  std::array<Cell, kRows * kMaxColumns + kSpillCells> cells_{};
  // Which row of cells_ is shown on each screen row: a window as wide as the screen
  // scrolls by turning these round, not by moving its cells.
  std::array<uint8_t, kRows> rows_{};
  int columns_ = 80;
  bool colour_ = true;
  Window window_;
  int x_ = 1, y_ = 1;
  uint8_t attribute_ = 0x07;
  CursorShape cursor_shape_;
  bool bios_output_ = false;
  uint64_t bells_ = 0;
  uint16_t tone_ = 0;
  // The write path marks a change with a plain store; the number moves when it is read.
  mutable uint64_t generation_ = 0;
  mutable bool dirty_ = false;
};

}  // namespace platform
