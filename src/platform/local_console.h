// The local console of this run: its text screen and keyboard, and the door's writes to
// what DOS called standard output, which is that screen.
#pragma once

#include <string_view>

#include "platform/keyboard.h"
#include "platform/text_screen.h"

namespace platform {

namespace console_detail {
extern TextScreen screen;
// Per thread: only the thread that handed the work over waits for it; the one doing it
// reaches the screen directly.
inline thread_local void (*owed_work)() = nullptr;
}
// Work on the screen that its writer handed to another thread (the file display's text),
// finished before anything else looks at the screen or changes it. PayScreenWork finishes
// it now; nothing is owed again until the next OweScreenWork.
inline void OweScreenWork(void (*finish)()) { console_detail::owed_work = finish; }
void PayOwedScreenWork();
inline void PayScreenWork() {
  if (console_detail::owed_work != nullptr) [[unlikely]] PayOwedScreenWork();
}
// Inline: every character the door shows is written to it.
inline TextScreen& Screen() {
  PayScreenWork();
  return console_detail::screen;
}
Keyboard& Keys();
// Puts another keyboard in place (the host's, or a test's fake); null puts back the one
// that has no keys.
void UseKeyboard(Keyboard* keyboard);
// Puts a new screen in place, for a test that wants to start from nothing.
void ResetScreen();

// Text to the local screen at the cursor, in the current attribute.
void LocalWrite(std::string_view text);
void LocalWriteLn(std::string_view text);

// A message for the sysop alone: a line on the local screen, and the same line on standard
// error, where it can still be read after the door has ended.
void SysopNotice(std::string_view line);
// A line for the sysop on standard error (the notice sink) alone, not on the screen.
void SysopErrorLine(std::string_view line);

// Where sysop notices go besides the screen; standard error unless a test or the terminal
// renderer (which must not have stray text on its terminal) puts another sink in place.
class NoticeSink {
 public:
  virtual ~NoticeSink() = default;
  virtual void Line(std::string_view line) = 0;
};
void UseNoticeSink(NoticeSink* sink);

}  // namespace platform
