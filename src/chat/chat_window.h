// The two windows of the chat screen: where each lies, its text colour, its rows' texts.
#pragma once

#include <cstdint>
#include <string>

#include "chat/chat.h"

namespace chat {

constexpr uint8_t kRowCapacity = 78;  // columns 2-79
constexpr uint8_t kTextColumn = 2;

struct WindowShape {
  uint8_t top, bottom;
};

constexpr WindowShape Shape(ChatWindow window) {
  return window == ChatWindow::kSysop ? WindowShape{6, 12} : WindowShape{16, 22};
}

// The text of screen row `row` of the window.
std::string& RowText(ChatWindow window, uint8_t row);
uint8_t& CurrentRow(ChatWindow window);
uint8_t TextColour(ChatWindow window);

// Columns 2-79 of the row the cursor is on, from column 2: blanks to column 79 and leaves
// the cursor in column 80.
void BlankTextColumns();

}  // namespace chat
