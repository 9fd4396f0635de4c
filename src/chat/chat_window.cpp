#include "chat/chat_window.h"

#include <string>

#include "term/dual_output.h"

namespace chat {

std::string& RowText(ChatWindow window, uint8_t row) {
  return window == ChatWindow::kSysop ? ChatState.SysopLines[row - 6] : ChatState.CallerLines[row - 14];
}

uint8_t& CurrentRow(ChatWindow window) {
  return window == ChatWindow::kSysop ? ChatState.SysopRow : ChatState.CallerRow;
}

uint8_t TextColour(ChatWindow window) {
  return window == ChatWindow::kSysop ? ChatState.SysopColour : ChatState.CallerColour;
}

void BlankTextColumns() { term::DoorWrite(std::string(kRowCapacity, ' ')); }

void ScrollChatWindow(ChatWindow window) {
  const WindowShape shape = Shape(window);
  for (uint8_t row = shape.top; row < shape.bottom; ++row) RowText(window, row) = RowText(window, row + 1);
  RowText(window, shape.bottom).clear();
  // The repaint is in the current colour, which the key being handled has set already.
  for (uint8_t row = shape.bottom; row >= shape.top; --row) {
    term::DoorGotoXY(kTextColumn, row);
    BlankTextColumns();
    term::DoorGotoXY(kTextColumn, row);
    if (row != shape.bottom) term::DoorWriteLn(RowText(window, row));
  }
  CurrentRow(window) = shape.bottom;
}

void ClearChatWindow(ChatWindow window) {
  const WindowShape shape = Shape(window);
  for (uint8_t row = shape.top; row <= shape.bottom; ++row) RowText(window, row).clear();
  for (uint8_t row = shape.bottom; row >= shape.top; --row) {
    term::DoorGotoXY(kTextColumn, row);
    BlankTextColumns();
  }
  // The cursor stays in column 80; the next key puts it back.
  CurrentRow(window) = shape.top;
}

void WrapLastWord(ChatWindow window) {
  const uint8_t row = CurrentRow(window);
  if (row <= Shape(window).top) return;
  std::string& above = RowText(window, row - 1);
  if (above.size() != kRowCapacity) return;
  // The space before the last word, in positions 77 down to 2: a word that fills the row
  // from position 1 or 2 has nowhere to break and stays whole.
  size_t space = 0;
  for (size_t position = kRowCapacity - 1; position >= 2 && space == 0; --position) {
    if (above[position - 1] == ' ') space = position;
  }
  if (space == 0) return;
  std::string& current = RowText(window, row);
  current = above.substr(space);
  above.resize(space);
  term::DoorGotoXY(static_cast<uint8_t>(space + 2), row - 1);
  term::DoorWrite(std::string(kRowCapacity - space, ' '));
  term::DoorGotoXY(kTextColumn, row);
  term::SetFore(TextColour(window));
  term::DoorWrite(current);
}

}  // namespace chat
