// The split-screen chat between the sysop and the caller: two framed windows, the sysop's
// above and the caller's below, each echoing its owner's keys on both screens at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc_codes.h"

namespace chat {

extern bool ChatActive;  // a chat is running; Alt+C starts none while it is set

enum class ChatWindow : uint8_t { kSysop, kCaller };

// The working record of one chat, made afresh by each. A row's text stands in columns
// 2-79 and never holds more than 78 characters; rows below a window's current row are
// empty.
struct ChatRecord {
  std::array<std::string, 7> SysopLines;    // screen rows 6-12
  std::array<std::string, 10> CallerLines;  // screen rows 14-23, of which 16-22 are used
  uint8_t SysopRow = 6;                     // the row the sysop's next character goes to
  uint8_t CallerRow = 16;
  uint8_t ChatKey = 255;  // the last key read
  uint8_t SysopColour = platform::colour::kLightCyan;
  uint8_t CallerColour = platform::colour::kYellow;
  bool TypeAsCaller = false;  // the sysop's keys act as the caller's (switched by Tab)
};

extern ChatRecord ChatState;

// The longest name a window heading shows: the heading runs from column 16 and has to end
// by column 79, or the cursor would wrap past the frame before its sides are drawn.
constexpr size_t kHeadingNameRoom = 60;

// The chat, from the sysop's Alt+C until the sysop's Esc. Leaves both screens cleared and
// the caller's chat request answered in the drop-file record.
void ChatMode();

// Alt+C: the chat with the screen saved before and drawn again after, both sides' cursor
// and colours back as they were; nothing while a chat is running.
void SysopChat();
// No chat running, an empty working record, and Alt+C registered with the terminal's hot keys; the key reader's
// start routine must have run before.
void ChatStart();

// Clears both screens and draws the frame, the headings and both windows' texts; the
// cursor goes to the end of the sysop's current row, or of the caller's.
void DrawChatScreen(bool cursor_to_sysop);
// Moves the window's rows up by one, empties and makes current its bottom row.
void ScrollChatWindow(ChatWindow window);
// Empties and blanks every row of the window; its top row becomes current.
void ClearChatWindow(ChatWindow window);
// Carries the last word of the full row above the current row down into the current row.
void WrapLastWord(ChatWindow window);

}  // namespace chat
