// Lines for the sysop on standard error, written so that they never hold the door up: a
// pipe nobody reads, a stopped terminal or a full socket buffer gets what fits at once and
// the rest is dropped. Async-signal-safe, so the fatal-signal path may use it too.
#pragma once

#include <cstddef>

namespace platform::notice_output {

// Each write looks at what standard error is now (a file, a socket, a pipe or terminal);
// where no way without waiting is found, it waits for room only briefly.
void Write(const char* bytes, size_t length);

}  // namespace platform::notice_output
