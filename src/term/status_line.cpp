#include "term/status_line.h"

#include "door/desqview.h"
#include "door/drop_files.h"
#include "door/exit_info.h"
#include "platform/local_console.h"
#include "platform/number_text.h"

namespace term {

uint8_t StatusPage = 1;

namespace {

constexpr int kWidth = 80;
constexpr int kStatusRow = 25;
constexpr uint8_t kStatusAttribute = 0x70;  // black on light grey

// The caller's line: when the longest name and city with a large time left pass 80
// characters, the city gives way so that the time left stays in sight.
std::string CallerPage() {
  const door::SessionInfo& s = door::Session;
  std::string head = s.UserName + " From ";
  std::string tail = "; Timeleft: " + platform::NumberText(s.TimeLeft);
  std::string city = s.City;
  size_t room = head.size() + tail.size() < kWidth ? kWidth - head.size() - tail.size() : 0;
  if (city.size() > room) city.resize(room);
  return (head + city + tail).substr(0, kWidth);
}

std::string DesqviewPage() {
  if (!door::DesqviewPresent) return "Desqview support mode is Off";
  return "Desqview support mode is On, Running under Desqview v" + platform::NumberText(door::DesqviewMajor) + "." +
         platform::NumberText(door::DesqviewMinor);
}

std::string ChatReasonPage() {
  if (!door::ChatRequested()) return "Chat Reason: User didnt request a Chat";
  return "Chat Reason: " + door::ChatReason();
}

}  // namespace

void StatusLineStart() { StatusPage = 1; }

StatusLineText StatusPageText(uint8_t page) {
  switch (page) {
    case 1: return {CallerPage(), false};
    case 2: return {"Brindlecourt v2.3 - who is online, online messages and sysop chat", true};
    case 3: return {"Alt+H(Hangup);Alt+C(Chat);Alt+X(Quit);Alt+J(Dosshell);Up/Down - Inc/Dec Time", true};
    case 4: return {"ALT+L(Lockout);Alt+S(Set user Security);Alt+D(Display File)", true};
    case 5: return {DesqviewPage(), true};
    case 6: return {ChatReasonPage(), true};
    default: return {"", false};
  }
}

void DrawStatusLine() {
  platform::TextScreen& screen = platform::Screen();
  int x = screen.WhereX(), y = screen.WhereY();
  uint8_t attribute = screen.Attribute();
  screen.SetAttribute(kStatusAttribute);
  screen.SetWindow(1, kStatusRow, kWidth, kStatusRow);
  screen.ClearEol();
  StatusLineText page = StatusPageText(StatusPage);
  std::string text = page.text;
  if (page.centred) text = text.size() > kWidth ? "" : std::string((kWidth - text.size()) / 2, ' ') + text;
  // Cells are put directly: the writer would scroll a one-row window at its last column.
  for (size_t i = 0; i < text.size() && i < kWidth; ++i) {
    screen.PutCell(static_cast<int>(i) + 1, kStatusRow, {static_cast<uint8_t>(text[i]), kStatusAttribute});
  }
  screen.SetWindow(1, 1, kWidth, kStatusRow - 1);
  screen.GotoXY(x, y);
  screen.SetAttribute(attribute);
}

}  // namespace term
