#include "term/dual_output.h"

#include <array>
#include <string>

#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/local_console.h"
#include "platform/multitasker.h"
#include "platform/number_text.h"
#include "platform/pc_codes.h"
#include "platform/terminal_view.h"
#include "term/paging.h"

namespace term {

bool LocalEchoOff = false;
uint8_t CurFore = 15;
uint8_t CurBack = 1;
uint8_t DoorAttr = 0;

namespace {

// ANSI parameters by PC colour number (the PC order, not the ANSI one).
constexpr std::array<std::string_view, 16> kForeground = {
    "[0;30", "[0;34", "[0;32", "[0;36", "[0;31", "[0;35", "[0;33", "[0;37",
    "[1;30", "[1;34", "[1;32", "[1;36", "[1;31", "[1;35", "[1;33", "[1;37",
};
constexpr std::array<std::string_view, 8> kBackground = {
    ";40m", ";44m", ";42m", ";46m", ";41m", ";45m", ";43m", ";47m",
};

using platform::key::kEsc;
constexpr std::string_view kAnsiReset = "\x1b[0m";

bool Avatar() { return door::Session.AvatarMode; }

// Codes reach the caller only, through the same path as text.
void SendCode(std::string_view code) {
  LocalEchoOff = true;
  DoorWrite(code);
  LocalEchoOff = false;
}

std::string AnsiColours() {
  std::string code(1, kEsc);
  code += kForeground[CurFore & 0x0F];
  code += kBackground[CurBack & 0x07];
  return code;
}

void SendAvatarAttribute() {
  const char code[] = {0x16, 0x01, static_cast<char>(DoorAttr)};
  DoorWrite(std::string_view(code, sizeof code));
}

// The local attribute changed from the door's own copy, and the caller told: the new
// attribute in AVATAR, or the colour codes in ANSI, after a reset where one is due.
template <typename Change>
void ChangeColour(Change change, bool ansi_reset) {
  LocalEchoOff = true;
  platform::TextScreen& screen = platform::Screen();
  screen.SetAttribute(DoorAttr);
  change(screen);
  DoorAttr = screen.Attribute();
  if (Avatar()) {
    SendAvatarAttribute();
  } else {
    if (ansi_reset) DoorWrite(kAnsiReset);
    DoorWrite(AnsiColours());
  }
}

// One character to both sides; the sysop's terminal is brought up to date by the callers.
inline void SendChar(uint8_t ch) {
  platform::NoteActivity();
  if (door::Session.RemoteActive) {
    door::CheckCarrier();
    door::FossilSend(ch);
  }
  if (!LocalEchoOff) platform::Screen().WriteChar(ch);
}

// A text to both sides. While the driver's window has room for all of it, each byte's
// carrier test and transmit would be answered from the window: the text goes in at once.
void SendText(std::string_view text) {
  platform::NoteActivity();
  bool remote = door::Session.RemoteActive;
  if (remote) door::ActOnSignals();
  if (!remote || platform::FossilWindow().TakeRunIntoWindow(text)) {
    if (!LocalEchoOff) platform::Screen().Write(text);
  } else {
    for (char c : text) SendChar(static_cast<uint8_t>(c));
  }
}

}  // namespace

void DualOutputStart() {
  LocalEchoOff = false;
  CurFore = platform::colour::kWhite;
  CurBack = platform::colour::kBlue;
  DoorAttr = 0;
}

void DoorWriteChar(uint8_t ch) {
  SendChar(ch);
  platform::terminal_view::DrawIfDue();
}

void DoorWrite(std::string_view text) {
  SendText(text);
  platform::terminal_view::DrawIfDue();
  // The local column is used even with local echo off: a full block of the file display
  // counts as a line wherever the local cursor stands.
  if (PagingOn && DoorWhereX() + text.size() > 80) CountLine();
}

void DoorWriteLn(std::string_view text) {
  SendText(text);
  SendText("\r\n");
  platform::terminal_view::DrawIfDue();
  if (PagingOn) CountLine();
}

void SetFore(uint8_t colour) {
  if ((colour < 16 && door::Session.AnsiMode) || Avatar()) {
    CurFore = colour;
    ChangeColour([colour](platform::TextScreen& screen) { screen.SetForeground(colour); }, colour < 8);
  }
  LocalEchoOff = false;
}

void SetBack(uint8_t colour) {
  if ((colour < 8 && door::Session.AnsiMode) || Avatar()) {
    CurBack = colour;
    ChangeColour([colour](platform::TextScreen& screen) { screen.SetBackground(colour); }, true);
  }
  LocalEchoOff = false;
}

void DoorClrScr() {
  platform::Screen().ClearWindow();
  SendCode(Avatar() ? "\x0c" : "\x1b[2J");
  LineCount = 0;
}

void DoorClrEol() {
  platform::Screen().ClearEol();
  SendCode(Avatar() ? "\x16\x07" : "\x1b[K");
}

void DoorGotoXY(uint8_t x, uint8_t y) {
  platform::Screen().GotoXY(x, y);
  if (Avatar()) {
    const char code[] = {0x16, 0x08, static_cast<char>(y), static_cast<char>(x)};
    SendCode(std::string_view(code, sizeof code));
  } else {
    SendCode(std::string(1, kEsc) + "[" + platform::NumberText(y) + ";" + platform::NumberText(x) + "H");
  }
}

uint8_t DoorWhereX() { return static_cast<uint8_t>(platform::Screen().WhereX()); }
uint8_t DoorWhereY() { return static_cast<uint8_t>(platform::Screen().WhereY()); }

}  // namespace term
