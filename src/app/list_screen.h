// The who's-online screen: the title, the column headers, twelve users to a page with a
// prompt between pages, and the prompt after the last row.
#pragma once

namespace app {

// Clears the screen and draws lines 1-8; the cursor is left at column 1 of line 9.
void DrawTitle();
// One pass over USERON.BBS: every user online listed, the line tables rebuilt.
void ListUsersOnline();
// The prompt after the list: leave, list again or (with /MSG) send a message. Returns
// after the next list pass; the visit ends inside it.
void EndOfListPrompt();
// Empties lines 9-22 and puts the cursor at column 1 of line 9.
void ClearListArea();

}  // namespace app
