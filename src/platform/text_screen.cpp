#include "platform/text_screen.h"

namespace platform {

void TextScreen::SetMode(int columns, bool colour) {
  columns_ = columns == 40 ? 40 : 80;
  colour_ = colour;
  attribute_ = 0x07;
  for (auto& row : cells_) row.fill(Cell{});
  window_ = Window{1, 1, columns_, kRows};
  x_ = y_ = 1;
  cursor_shape_ = CursorShape{};
  Changed();
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > columns_ || bottom > kRows || left > right || top > bottom) {
    return;
  }
  window_ = Window{left, top, right, bottom};
  x_ = y_ = 1;
  Changed();
}

void TextScreen::GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > window_.Width() || y > window_.Height()) return;
  x_ = x;
  y_ = y;
  Changed();
}

void TextScreen::SetForeground(uint8_t colour) {
  uint8_t blink = colour >= 16 ? 0x80 : 0x00;
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x0F) | blink);
}

void TextScreen::SetBackground(uint8_t colour) {
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void TextScreen::WriteCharSlow(uint8_t character) {
  switch (character) {
    case 7:
      ++bells_;
      break;
    case 8:
      if (x_ > 1) --x_;
      break;
    case 10:
      ++y_;
      break;
    case 13:
      x_ = 1;
      break;
    default:
      At(window_.left + x_ - 1, window_.top + y_ - 1) = Cell{character, attribute_};
      if (++x_ > window_.Width()) {
        x_ = 1;
        ++y_;
      }
      break;
  }
  if (y_ > window_.Height()) {
    ScrollUp(window_.top, window_.bottom);
    y_ = window_.Height();
  }
  Changed();
}

void TextScreen::Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void TextScreen::ClearWindow() {
  ClearRows(window_.top, window_.bottom, window_.left, window_.right);
  x_ = y_ = 1;
  Changed();
}

void TextScreen::ClearEol() {
  int row = window_.top + y_ - 1;
  ClearRows(row, row, window_.left + x_ - 1, window_.right);
  Changed();
}

void TextScreen::InsertLine() {
  ScrollDown(window_.top + y_ - 1, window_.bottom);
  Changed();
}

void TextScreen::DeleteLine() {
  ScrollUp(window_.top + y_ - 1, window_.bottom);
  Changed();
}

Cell TextScreen::CellAt(int x, int y) const {
  if (x < 1 || y < 1 || x > columns_ || y > kRows) return Cell{};
  return cells_[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)];
}

void TextScreen::PutCell(int x, int y, Cell cell) {
  if (x < 1 || y < 1 || x > columns_ || y > kRows) return;
  At(x, y) = cell;
  Changed();
}

void TextScreen::SetCursorShape(CursorShape shape) {
  cursor_shape_ = shape;
  Changed();
}

void TextScreen::ClearRows(int first_row, int last_row, int left, int right) {
  for (int y = first_row; y <= last_row; ++y) {
    for (int x = left; x <= right; ++x) At(x, y) = Blank();
  }
}

// Rows first_row..last_row, inside the window's columns, move up one; the last is blanked.
void TextScreen::ScrollUp(int first_row, int last_row) {
  for (int y = first_row; y < last_row; ++y) {
    for (int x = window_.left; x <= window_.right; ++x) At(x, y) = At(x, y + 1);
  }
  ClearRows(last_row, last_row, window_.left, window_.right);
}

void TextScreen::ScrollDown(int first_row, int last_row) {
  for (int y = last_row; y > first_row; --y) {
    for (int x = window_.left; x <= window_.right; ++x) At(x, y) = At(x, y - 1);
  }
  ClearRows(first_row, first_row, window_.left, window_.right);
}

}  // namespace platform
