// The file display's text drawn on the local screen by a second thread, beside the door's
// own work of sending it: the local ANSI interpreter takes as long as all the rest. What
// reaches for the local screen first waits until that thread has drawn all it was given,
// so the screen is the same whenever anything looks at it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/byte_file.h"

namespace ansi {

// `text`, the bytes of `file` at `offset` as the door read them, through the interpreter as
// AnsiDisplay takes them, in order after all given before, on the second thread. That
// thread reads them from the file again for itself: bytes one thread has just read would
// have to reach the other's cache a line at a time, which takes longer than the reading.
// The file must stay open until they are drawn (FinishDisplayBeside). Bytes with a bell,
// and any while a hook of the interpreter is not its own, are taken here and now, from
// `text`: the bell waits on the clock, a hook is its setter's code. Without a second thread
// they are all taken here.
void AnsiDisplayBeside(std::string_view text, platform::ByteFile& file, uint64_t offset);

// Returns when everything handed over is drawn.
void FinishDisplayBeside();

}  // namespace ansi
