#include "term/caller_terminal.h"

#include <string>

#include "door/drop_files.h"
#include "platform/caller_link.h"
#include "platform/number_text.h"
#include "term/dual_output.h"

namespace term {
namespace {

using platform::CallerTerminal;

// The cursor is put back where it stood; on a PC-style terminal the blanking left it on
// row 2, on an xterm-style one in column 80.
void PutCursorBack(const ProbedTerminal& probed) {
  term::LocalEchoOff = true;
  term::DoorWrite("\x1b[" + platform::NumberText(probed.row) + ";" + platform::NumberText(probed.column) + "H");
  term::LocalEchoOff = false;
}

}  // namespace

std::optional<ProbedTerminal> ReadTerminalAnswers(const std::vector<platform::CursorReport>& answers) {
  if (answers.size() != kTerminalAnswers) return std::nullopt;
  const platform::CursorReport& before = answers[0];
  const platform::CursorReport& character = answers[1];
  const platform::CursorReport& edge = answers[2];
  if (before.row < 1 || before.row > 255 || before.column < 1 || before.column > 80) return std::nullopt;
  ProbedTerminal probed;
  probed.row = before.row;
  probed.column = before.column;
  // After one character the cursor is in column 2; a terminal that takes the two bytes as
  // two characters has it in column 3.
  if (character.row != 1 || (character.column != 2 && character.column != 3)) return std::nullopt;
  probed.utf8 = character.column == 2;
  // A wider terminal than 80 columns just goes on: it too needs the fix-ups of one that
  // holds the cursor at the edge.
  if (edge.row == 2 && edge.column == 1) {
    probed.wraps_at_once = true;
  } else if (edge.row != 1 || edge.column < 80) {
    return std::nullopt;
  }
  return probed;
}

void SetUpCallerTerminal() {
  if (!door::Session.RemoteActive || door::Session.AvatarMode) return;
  platform::CallerLink& driver = platform::TheCallerLink();
  switch (driver.Terminal()) {
    case CallerTerminal::kBbs:
      term::UseCallerTerminal(false, true);
      return;
    case CallerTerminal::kVt:
      term::UseCallerTerminal(false, false);
      return;
    case CallerTerminal::kUtf8:
      term::UseCallerTerminal(true, false);
      return;
    case CallerTerminal::kAuto:
      break;
  }
  auto probed = ReadTerminalAnswers(driver.AskCursorReports(kTerminalQuestion, kTerminalAnswers, kTerminalAnswerMs));
  if (!probed) {
    term::UseCallerTerminal(false, true, 1);
    return;
  }
  PutCursorBack(*probed);
  term::UseCallerTerminal(probed->utf8, probed->wraps_at_once, static_cast<uint8_t>(probed->column));
}

}  // namespace term
