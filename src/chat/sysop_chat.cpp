// The sysop's Alt+C: the chat started from the terminal's hot keys.
#include "chat/chat.h"
#include "door/exit_info.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/screen_shadow.h"

namespace chat {

// The chat takes the screen over; both sides get back the screen, cursor and colours they
// had. The caller's request is answered as the chat begins.
void SysopChat() {
  if (chat::ChatActive) return;
  door::AnswerChatRequest();
  const uint8_t x = term::DoorWhereX(), y = term::DoorWhereY();
  const uint8_t fore = term::CurFore, back = term::CurBack;
  const uint8_t attribute = platform::Screen().Attribute();
  term::SaveScreen(1);
  chat::ChatMode();
  term::RedrawScreen(false, 1);
  term::DoorGotoXY(x, y);
  platform::Screen().SetAttribute(attribute);
  term::SetBack(back);
  term::SetFore(fore);
}

void ChatStart() {
  ChatActive = false;
  ChatState = ChatRecord{};
  term::RegisterHotKey(platform::scan::kAltC, SysopChat);
}

}  // namespace chat
