#include <string>
#include <string_view>

#include "chat/chat.h"
#include "chat/chat_window.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/pc_codes.h"
#include "term/dual_output.h"

namespace chat {
namespace {

constexpr char kHorizontal = '\xC4';
constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalf = '\xDC';
constexpr char kUpperHalf = '\xDF';

using platform::colour::kBlue, platform::colour::kLightGrey, platform::colour::kDarkGrey,
    platform::colour::kLightBlue, platform::colour::kLightGreen, platform::colour::kWhite, platform::colour::kBlack;

struct Run {
  std::string_view text;
  uint8_t colour;
};

// Blue at the ends through light grey to white in the middle, 80 characters in all.
constexpr uint8_t kGradedLine[][2] = {
    {10, kBlue}, {10, kLightBlue}, {10, kLightGrey}, {20, kWhite}, {10, kLightGrey}, {10, kLightBlue}, {10, kBlue},
};

constexpr Run kTitle[] = {
    {"VornS", kDarkGrey}, {"oft", kLightGrey}, {"wares Inline Cha", kWhite}, {"tte", kLightGrey}, {"r v1.0", kDarkGrey},
};

constexpr std::string_view kHelpBar =
    "       Press CTRL-W to Clear Your Screen or Press CTRL-R to Redraw Screen       ";
static_assert(kHelpBar.size() == 80);

void DrawGradedLine() {
  for (const auto& [count, colour] : kGradedLine) {
    term::SetFore(colour);
    term::DoorWrite(std::string(count, kHorizontal));
  }
}

// A long sysop name is cut so that the heading cannot run into the frame.
void DrawHeading(uint8_t row, const std::string& name) {
  term::DoorGotoXY(16, row);
  term::SetFore(kLightGreen);
  term::DoorWriteLn(" [" + name.substr(0, kHeadingNameRoom) + "] ");
}

// A window's sides, from column 1 of its top row: one block there, then two from column 80
// of each row, the second landing in column 1 of the next row, and one in column 80 of the
// bottom row.
void DrawSides(WindowShape shape) {
  term::DoorWrite(std::string(1, kFullBlock));
  for (uint8_t row = shape.top; row < shape.bottom; ++row) {
    term::DoorGotoXY(80, row);
    term::DoorWrite(std::string(2, kFullBlock));
  }
  term::DoorGotoXY(80, shape.bottom);
  term::DoorWrite(std::string(1, kFullBlock));
}

// A window's top or bottom edge between two full blocks.
std::string Edge(char middle) { return kFullBlock + std::string(78, middle) + kFullBlock; }

void DrawTexts(ChatWindow window) {
  term::SetFore(TextColour(window));
  for (uint8_t row = Shape(window).top; row <= CurrentRow(window); ++row) {
    term::DoorGotoXY(kTextColumn, row);
    term::DoorWriteLn(RowText(window, row));
  }
}

}  // namespace

// Every row after the first is reached by the wrap after column 80 or by a line end; the
// cursor moves only to reach the title, the headings and the frame's right side.
void DrawChatScreen(bool cursor_to_sysop) {
  door::FossilFlush();
  term::SetBack(kBlack);
  term::DoorClrScr();
  term::SetFore(kBlue);
  term::SetBack(kBlack);

  DrawGradedLine();  // row 1

  term::SetFore(kDarkGrey);
  term::DoorGotoXY(24, 2);
  for (size_t i = 0; i < std::size(kTitle); ++i) {
    term::SetFore(kTitle[i].colour);
    if (i + 1 < std::size(kTitle)) term::DoorWrite(kTitle[i].text);
    else term::DoorWriteLn(kTitle[i].text);
  }

  term::SetFore(kBlue);
  term::SetBack(kBlack);
  DrawGradedLine();     // row 3
  term::DoorWriteLn("");  // row 4 stays empty

  term::SetFore(kDarkGrey);
  term::DoorWrite(std::string(80, kLowerHalf));  // row 5
  DrawHeading(5, door::Session.SysopName);
  term::SetFore(kDarkGrey);
  DrawSides(Shape(ChatWindow::kSysop));
  term::DoorWrite(Edge(kLowerHalf));  // row 13

  term::SetFore(kBlue);
  term::SetBack(kLightGrey);
  term::DoorWrite(kHelpBar);  // row 14

  term::SetFore(kWhite);
  term::SetBack(kBlack);
  term::DoorWrite(Edge(kUpperHalf));  // row 15
  DrawHeading(15, door::Session.UserName);
  term::SetFore(kWhite);
  DrawSides(Shape(ChatWindow::kCaller));
  term::DoorWrite(std::string(80, kUpperHalf));  // row 23

  DrawTexts(ChatWindow::kSysop);
  DrawTexts(ChatWindow::kCaller);

  const ChatWindow window = cursor_to_sysop ? ChatWindow::kSysop : ChatWindow::kCaller;
  const uint8_t row = CurrentRow(window);
  term::DoorGotoXY(static_cast<uint8_t>(RowText(window, row).size() + 2), row);
}

}  // namespace chat
