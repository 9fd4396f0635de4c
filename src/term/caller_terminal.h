// Which terminal the caller has: the last word of the driver's setting, or, for "auto",
// what the terminal answers at the start to a question that leaves nothing on its screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/caller_link.h"

namespace term {

// Sent before anything else: where the cursor stands, how far a two-byte UTF-8 character
// moves it, and where it is after a character in column 80 of the top row; then the
// cells written are blanked. One write, three reports back.
constexpr std::string_view kTerminalQuestion =
    "\x1b[6n"
    "\x1b[H\xC3\xA9\x1b[6n"
    "\x1b[1;80HX\x1b[6n"
    "\x1b[H  \x1b[1;80H ";
constexpr size_t kTerminalAnswers = 3;
// A terminal that has not answered by then is taken for a PC-style one.
constexpr int kTerminalAnswerMs = 500;

struct ProbedTerminal {
  bool utf8 = false;           // the character moved the cursor one column
  bool wraps_at_once = false;  // the cursor went to the next row after column 80
  int row = 1, column = 1;     // where the cursor stood before the question
  bool operator==(const ProbedTerminal&) const = default;
};

// What the answers say; nothing when they are missing or make no sense.
std::optional<ProbedTerminal> ReadTerminalAnswers(const std::vector<platform::CursorReport>& answers);

// For an ANSI caller: the setting's word, or the terminal's answers, choose how the door
// speaks to it. An AVATAR caller is PC-style and is not asked.
void SetUpCallerTerminal();

}  // namespace term
