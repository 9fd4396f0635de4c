#include <string>

#include "chat/chat.h"
#include "chat/chat_window.h"
#include "door/exit_info.h"
#include "platform/pc_codes.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/time_watch.h"

namespace chat {

bool ChatActive = false;
ChatRecord ChatState;

namespace {

using platform::key::kBackspace, platform::key::kTab, platform::key::kEnter, platform::key::kCtrlR,
    platform::key::kCtrlW, platform::key::kCtrlY, platform::key::kEsc,
    platform::key::kDel;

bool Printable(uint8_t key) { return key >= 28 && key <= 254; }

void NextRow(ChatWindow window) {
  if (CurrentRow(window) == Shape(window).bottom) ScrollChatWindow(window);
  else ++CurrentRow(window);
}

void TypeCharacter(ChatWindow window, uint8_t key) {
  std::string& text = RowText(window, CurrentRow(window));
  text += static_cast<char>(key);
  term::DoorWrite(std::string(1, static_cast<char>(key)));
  if (text.size() == kRowCapacity) {
    NextRow(window);
    WrapLastWord(window);
  }
}

// At the start of an empty row the key goes up a row and erases there at once.
void Backspace(ChatWindow window) {
  uint8_t& row = CurrentRow(window);
  std::string& text = RowText(window, row);
  if (text.empty() && row > Shape(window).top) {
    --row;
    std::string& above = RowText(window, row);
    if (above.size() == kRowCapacity) {
      term::DoorGotoXY(79, row);
      term::DoorWrite(" ");
      term::DoorGotoXY(79, row);
      above.pop_back();
    } else {
      term::DoorGotoXY(static_cast<uint8_t>(above.size() + 2), row);
      if (!above.empty()) {
        term::DoorWrite("\b \b");
        above.pop_back();
      }
    }
  } else if (!text.empty()) {
    text.pop_back();
    term::DoorWrite("\b \b");
  }
}

void EraseRow(ChatWindow window) {
  const uint8_t row = CurrentRow(window);
  RowText(window, row).clear();
  term::DoorGotoXY(kTextColumn, row);
  BlankTextColumns();  // the next key puts the cursor back from column 80
}

// One key in one window. The colour and the cursor are the window's first: the other
// party may have typed last.
void HandleKey(ChatWindow window, uint8_t key) {
  // Most terminals send DEL for their Backspace key; nobody means the glyph by it.
  if (key == kDel) key = kBackspace;
  const uint8_t colour = TextColour(window);
  if (term::CurFore != colour) term::SetFore(colour);
  const uint8_t row = CurrentRow(window);
  const uint8_t column = static_cast<uint8_t>(RowText(window, row).size() + 2);
  if (term::DoorWhereX() != column || term::DoorWhereY() != row) term::DoorGotoXY(column, row);

  if (Printable(key)) {
    TypeCharacter(window, key);
    return;
  }
  switch (key) {
    case kBackspace: Backspace(window); break;
    case kEnter:
      NextRow(window);
      term::DoorGotoXY(kTextColumn, CurrentRow(window));
      break;
    case kCtrlW: ClearChatWindow(window); break;
    case kCtrlR: DrawChatScreen(window == ChatWindow::kSysop); break;
    case kCtrlY: EraseRow(window); break;
    default: break;  // every other control key, and no key at all
  }
}

// The caller's request is answered: the BBS no longer shows it as waiting.
void ClearChatRequest() {
  door::AnswerChatRequest();
  door::ClearPages();
}

}  // namespace

void ChatMode() {
  ChatActive = true;
  ChatState = ChatRecord{};
  DrawChatScreen(true);
  ChatRecord& chat = ChatState;
  for (;;) {
    // No key is read while none waits: a poll that finds nothing is only a watch.
    if (term::CheckTime()) {
      chat.ChatKey = term::DoorReadKey();
      if (chat.ChatKey == kTab && term::LastKeyLocal) chat.TypeAsCaller = !chat.TypeAsCaller;
      if (chat.TypeAsCaller) term::LastKeyLocal = false;
      HandleKey(term::LastKeyLocal ? ChatWindow::kSysop : ChatWindow::kCaller, chat.ChatKey);
    }
    if (chat.ChatKey == kEsc && term::LastKeyLocal) break;
  }
  ClearChatRequest();
  ChatActive = false;
  term::DoorClrScr();
}

}  // namespace chat
