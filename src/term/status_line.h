// The sysop's status line on row 25 of the local screen: never sent to the caller.
#pragma once

#include <cstdint>
#include <string>

namespace term {

extern uint8_t StatusPage;  // 1 to 6, chosen with F1 to F6

// The caller's page (1) first.
void StatusLineStart();

// The text of a page and whether it is centred.
struct StatusLineText {
  std::string text;
  bool centred;
};
StatusLineText StatusPageText(uint8_t page);

// Redraws row 25 for StatusPage; the cursor, the console attribute and the door's window
// are as they were before.
void DrawStatusLine();

}  // namespace term
