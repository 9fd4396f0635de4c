// The safety net under the sysop's terminal: what must be put back if the run dies of a
// fatal signal or leaves through exit() while the terminal is taken. Everything here is
// prepared in advance, so the signal handler only makes async-signal-safe calls.
#pragma once

#include <termios.h>

#include <string_view>

namespace platform::terminal_restore {

// Who took a terminal's modes; each keeps its own saved copy.
enum class Holder { kKeyboard, kView, kCount };

// The modes to put back on a descriptor, and forgetting them once they are back.
void KeepModes(Holder holder, int fd, const termios& modes);
void ForgetModes(Holder holder);
// The bytes that end full-screen mode (attributes off, cursor shown, normal screen),
// written to fd before the modes are put back; an empty text for none.
void SetLeaveSequence(int fd, std::string_view bytes);

// A file removed on every way out (the door's console socket); null for none.
void RemoveAtEnd(const char* path);

// Text for standard error held back while it would garble the drawn screen; what does not
// fit in the holding space is dropped.
void HoldText(std::string_view text);
// Writes the held text to standard error and empties the hold.
void WriteHeldText();

// Once per run: puts modes, leave sequence and held text back on SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT and SIGQUIT (then the signal takes its course as before) and at exit();
// the file to remove goes then too.
void Install();

}  // namespace platform::terminal_restore
