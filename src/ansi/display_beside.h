// The file display's text drawn on the local screen by a second thread, beside the door's
// own work of sending it: the local ANSI interpreter takes as long as all the rest. What
// reaches for the local screen first waits until that thread has drawn all it was given,
// so the screen is the same whenever anything looks at it.
#pragma once

#include <cstdint>
#include <string_view>

namespace ansi {

// The bytes through the interpreter as AnsiDisplay takes them, in order after all given
// before, on the second thread. They are not copied: they must stay as they are until
// they are drawn (WaitDrawnBeside, FinishDisplayBeside). Bytes with a bell, and any while
// a hook of the interpreter is not its own, are taken here and now: the bell waits on the
// clock, a hook is its setter's code. Without a second thread they are all taken here.
void AnsiDisplayBeside(std::string_view text);

// How much has been handed over so far, as a mark for WaitDrawnBeside.
uint32_t HandedBeside();
// Returns when everything handed over before `mark` was taken is drawn.
void WaitDrawnBeside(uint32_t mark);
// Returns when everything handed over is drawn.
void FinishDisplayBeside();

}  // namespace ansi
