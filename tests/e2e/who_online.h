// What the end-to-end tests of the who's-online door expect to see: the rows of the list
// screen with their colours, the message blocks, the log lines, and whether the caller's
// record was written back.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/caller_screen.h"

namespace e2e {

// The start of every description: the sysop, a log per line in the RA directory, COM1, and
// the caller Jonas Reed (handle Reed) at 9600 baud; the terminal is for each test to give.
inline constexpr char kBbsHead[] = R"(
sysop "Marta Quill"
log-template "RA*N.LOG" in-ra
com-port 1
caller name "Jonas Reed" handle "Reed" city "Harrow" baud 9600 time-left 45 security 100
)";

// One expected screen row: its text in code page 437, and per column a hex colour digit
// for the foreground and the background, '.' where the colour is not looked at.
struct Row {
  std::string text;
  std::string fore;
  std::string back;
};

Row BlankRow();
// Rows 1-8: the title box, the headers and the rule.
std::vector<Row> TitleRows();
Row ListRow(const std::string& name, const std::string& status, int line);
Row EndPrompt(bool with_message);
Row PagePrompt(bool with_message);

std::string Utf8(std::string_view cp437);

// The first difference between a screen row and the expected one; empty when they agree.
// A blank cell's foreground is not looked at: it cannot be seen.
template <typename Screen>
std::string RowDifference(const Screen& screen, int y, const Row& row) {
  std::string want = Utf8(row.text);
  if (screen.RowText(y) != want) return "row " + std::to_string(y) + ": \"" + screen.RowText(y) + "\", wanted \"" + want + "\"";
  for (int x = 1; x <= 80; ++x) {
    test_support::CallerCell cell = screen.Cell(x, y);
    char fore = row.fore[static_cast<size_t>(x - 1)], back = row.back[static_cast<size_t>(x - 1)];
    bool blank = cell.code_point == ' ';
    if ((fore != '.' && !blank && cell.foreground != std::stoi(std::string(1, fore), nullptr, 16)) ||
        (back != '.' && cell.background != std::stoi(std::string(1, back), nullptr, 16))) {
      return "row " + std::to_string(y) + " column " + std::to_string(x) + ": foreground " +
             std::to_string(cell.foreground) + " background " + std::to_string(cell.background) + ", wanted " +
             fore + " on " + back;
    }
  }
  return {};
}

// Rows 1-24 against `rows` (row 1 first); rows past its end are expected blank.
template <typename Screen>
std::string ScreenDifference(const Screen& screen, const std::vector<Row>& rows) {
  for (int y = 1; y <= 24; ++y) {
    Row row = static_cast<size_t>(y) <= rows.size() ? rows[static_cast<size_t>(y - 1)] : BlankRow();
    if (std::string difference = RowDifference(screen, y, row); !difference.empty()) return difference;
  }
  return {};
}

// Notice texts as the receiving user reads them, 78 characters each.
extern const std::string kLogOnNotice;
extern const std::string kLogOffNotice;

// Every NODE<n>.RA in the RA directory, by its name, with its content.
std::map<std::string, std::string> NodeFiles(const std::string& ra);

// The eight lines of a message block from `sender` on `line`.
std::string Block(const std::string& sender, int line, const std::string& text);

// The texts of the log's lines, each line checked against "> dd-Mon hh:mm:ss RAnn text";
// a line of another form is given as "malformed: " and the line.
std::vector<std::string> LogTexts(const std::string& log, const std::string& tag);

// The file's modification time is set far back, so that a later write shows.
void Backdate(const std::string& path);
bool WrittenSinceBackdate(const std::string& path);
// The caller's record after the visit against the one before it: the same bytes, except
// that a minute that turned during the visit was counted (time left down, minutes used up).
std::string RecordDifference(const std::string& before, const std::string& after);

}  // namespace e2e
