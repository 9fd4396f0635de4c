// The local ANSI screen: ANSI-coded text shown on the local console as a caller's terminal
// shows it.
#pragma once

#include <ostream>
#include <string_view>

namespace ansi {

// Interprets the bytes in order on the local console.
void AnsiDisplay(std::string_view text);

// The text device: a stream whose characters go through the interpreter.
std::ostream& AnsiFile();

// The module's start-up, once at program start before the door's own.
void AnsiStart();

}  // namespace ansi
