/*
 * Lists the users online page by page and runs the prompts between and after the pages.
 * ListUsersOnline reads USERON.BBS record by record, enters those that count in the line tables
 * and writes their rows; a thirteenth row first goes through PagePrompt, which clears the area for
 * it. EndOfListPrompt takes the same counter, rows_on_page, to blank what the last page left
 * unused, and can start another pass.
 */
#include "app/list_screen.h"

#include <string>

#include "app/command_line.h"
#include "app/fatal_error.h"
#include "app/online_messages.h"
#include "app/user_on.h"
#include "door/system_log.h"
#include "door/ways_out.h"
#include "platform/number_text.h"
#include "platform/pc_codes.h"
#include "platform/record_file.h"
#include "term/dual_output.h"
#include "term/key_input.h"

namespace app {
namespace {

using platform::colour::kBlack, platform::colour::kBlue, platform::colour::kGreen, platform::colour::kLightBlue,
    platform::colour::kLightGreen, platform::colour::kLightRed, platform::colour::kYellow, platform::colour::kWhite;
using platform::key::kEnter, platform::key::kEsc;
constexpr uint8_t kFirstListRow = 9, kPromptRow = 23;
constexpr int kRowsPerPage = 12;
constexpr int kClearedRows = 14;  // lines 9-22, leaving the cursor on line 23

// Rows shown on the current page: 1-12, and 13 for the row that opens the next page.
int rows_on_page = 0;

// Cuts first, then pads: a 30-character name with cut 25 and width 27 keeps 25 characters and gets
// two blanks, so neighbouring columns never touch.
std::string Fitted(std::string text, size_t cut, size_t width) {
  if (text.size() > cut) text.resize(cut);
  text.resize(width, ' ');
  return text;
}

void WriteIn(uint8_t colour, std::string_view text) {
  term::SetFore(colour);
  term::DoorWrite(text);
}

// "[" KEY "] - what" in white with the key in yellow.
void KeyChoice(std::string_view before, std::string_view key, std::string_view after) {
  WriteIn(kWhite, before);
  WriteIn(kYellow, key);
  WriteIn(kWhite, after);
}

// Names and activity texts come from files other users can influence.
void WriteForeignIn(uint8_t colour, std::string_view text) {
  term::SetFore(colour);
  term::DoorWriteForeign(text);
}

// The two text columns take 27 + 49 = 76 cells, so a line number of three digits ends in column 79
// and the row does not wrap.
void WriteRow(const UserOnRecord& record) {
  term::DoorGotoXY(1, term::DoorWhereY());
  WriteForeignIn(kYellow, Fitted(UserOnName(record), 25, 27));
  WriteForeignIn(kLightRed, Fitted(StatusText(record), 48, 49));
  term::SetFore(kLightGreen);
  term::DoorWriteLn(platform::NumberText(UserOnLine(record)));
}

void ClearLines(int count) {
  for (int i = 0; i < count; ++i) {
    term::DoorClrEol();
    term::DoorWriteLn("");
  }
}

// Empties the list area and the prompt line, ready for the next page at line 9.
void ClearForNextPage() {
  term::DoorGotoXY(1, kFirstListRow);
  ClearLines(kClearedRows);
  term::DoorClrEol();
  term::DoorGotoXY(1, kFirstListRow);
  // Starts at 1 because ListUsersOnline has already counted the record it writes as soon as the
  // prompt returns.
  rows_on_page = 1;
}

bool IsKey(uint8_t key, char letter) { return platform::UpperAZ(key) == letter; }

void PagePrompt() {
  term::DoorGotoXY(1, kPromptRow);
  term::DoorClrEol();
  KeyChoice("[", "ENTER", "] - Continue list, ");
  if (Options.OptMsg) KeyChoice("[", "M", "] - Send an online Message, ");
  KeyChoice("[", "ESC", "] - Exit");
  for (;;) {
    uint8_t key = term::DoorGetKey();
    if (key == kEsc) door::DoorExit();
    if (key == kEnter) break;
    if (Options.OptMsg && IsKey(key, 'M')) {
      // This runs in the middle of a list pass. The dialogue reads no records, so UserOn still
      // holds the row waiting to be written; the line tables hold just the records read so far.
      SendOnlineMessage();
      break;
    }
  }
  ClearForNextPage();
}

}  // namespace

void DrawTitle() {
  term::SetBack(kBlack);
  term::DoorClrScr();
  term::SetFore(kLightBlue);
  term::SetBack(kBlue);
  term::DoorWrite("\xDA" + std::string(78, '\xC4'));
  WriteIn(kBlack, "\xBF");
  WriteIn(kLightBlue, "\xB3 ");
  WriteIn(kLightGreen, Fitted("Brindlecourt v2.3 -     Vorn Softwares", 76, 76));
  WriteIn(kBlack, " \xB3");
  term::DoorGotoXY(1, 3);
  WriteIn(kLightBlue, "\xC0");
  WriteIn(kBlack, std::string(78, '\xC4') + "\xD9");
  term::DoorWriteLn("");
  term::DoorWriteLn("");
  term::SetFore(kYellow);
  term::SetBack(kBlack);
  term::DoorWrite("User Name                  ");
  WriteIn(kLightRed, "Status                                           ");
  WriteIn(kLightGreen, "Line");
  WriteIn(kGreen, std::string(80, '\xCD'));
  term::DoorWriteLn("");
}

void ListUsersOnline() {
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  if (!OpenUserOn()) FatalError("Error reading USERON.BBS!");
  rows_on_page = 0;
  ClearLineTables();
  // The read comes before the end test, so a file without a single record ends in FatalError, not
  // in an empty list.
  do {
    if (!ReadUserOnRecord()) FatalError("Error reading USERON.BBS");
    // In a do loop this jumps to the UserOnAtEnd test, so skipping the last record still ends the
    // pass.
    if (!CountsAsOnline(UserOn)) continue;
    EnterLine(UserOn);
    if (++rows_on_page == kRowsPerPage + 1) PagePrompt();
    WriteRow(UserOn);
  } while (!UserOnAtEnd());
  CloseUserOn();
}

void ClearListArea() {
  term::DoorGotoXY(1, kFirstListRow);
  ClearLines(kClearedRows);
  term::DoorGotoXY(1, kFirstListRow);
}

void EndOfListPrompt() {
  term::DoorGotoXY(1, term::DoorWhereY());
  if (rows_on_page <= kRowsPerPage + 1) ClearLines(kClearedRows - rows_on_page);
  term::DoorClrEol();
  KeyChoice("[", "ENTER", "] - Exit, ");
  KeyChoice("[", "R", "] - Relist users online");
  if (Options.OptMsg) KeyChoice(", [", "M", "] - Send an online Message");
  for (;;) {
    uint8_t key = term::DoorGetKey();
    if (key == kEnter) door::DoorExit();
    if (IsKey(key, 'R')) break;
    if (Options.OptMsg && IsKey(key, 'M')) {
      SendOnlineMessage();
      break;
    }
  }
  ClearListArea();
  door::WriteLog("Brindlecourt: Updating Screen");
  ListUsersOnline();
}

}  // namespace app
