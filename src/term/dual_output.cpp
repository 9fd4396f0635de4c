#include "term/dual_output.h"

#include <array>
#include <string>

#include "app/number_text.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/local_console.h"
#include "platform/multitasker.h"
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

constexpr char kEsc = 0x1B;
constexpr std::string_view kAnsiReset = "\x1b[0m";

// The bytes a caller's terminal acts on rather than shows, as bits 0-31 (all are below 20h):
// in ANSI ENQ (it answers back), BEL to SI, CAN, SUB and ESC; AVATAR also takes ^V and ^Y as
// the leads of its commands. The other low bytes are code page 437 glyphs there.
constexpr uint32_t Bit(int byte) { return uint32_t{1} << byte; }
constexpr uint32_t kAnsiControls = Bit(0x05) | Bit(0x07) | Bit(0x08) | Bit(0x09) | Bit(0x0A) | Bit(0x0B) |
                                   Bit(0x0C) | Bit(0x0D) | Bit(0x0E) | Bit(0x0F) | Bit(0x18) | Bit(0x1A) |
                                   Bit(0x1B);
constexpr uint32_t kAvatarControls = kAnsiControls | Bit(0x16) | Bit(0x19);
// A text the BBS shows a user of another line: his emulation is not known, and the BBS acts
// on low bytes of its own.
constexpr uint32_t kAllLowBytes = 0xFFFFFFFF;
constexpr char kHarmlessGlyph = '\xFE';  // a small square

bool IsControl(uint8_t byte, uint32_t controls) { return byte < 0x20 && (controls & Bit(byte)) != 0; }

std::string Harmless(std::string_view text, uint32_t controls) {
  std::string harmless(text);
  for (char& c : harmless) {
    if (IsControl(static_cast<uint8_t>(c), controls)) c = kHarmlessGlyph;
  }
  return harmless;
}

bool Avatar() { return door::Session.AvatarMode; }

uint32_t CallersControls() { return Avatar() ? kAvatarControls : kAnsiControls; }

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
  if (!remote || platform::Fossil().TakeRunIntoWindow(text)) {
    if (!LocalEchoOff) platform::Screen().Write(text);
  } else {
    for (char c : text) SendChar(static_cast<uint8_t>(c));
  }
}

// After a text of `size` bytes went out.
void EndWrite(size_t size) {
  platform::terminal_view::DrawIfDue();
  // The local column is used even with local echo off: a full block of the file display
  // counts as a line wherever the local cursor stands.
  if (PagingOn && DoorWhereX() + size > 80) CountLine();
}

}  // namespace

void DoorWriteChar(uint8_t ch) {
  SendChar(ch);
  platform::terminal_view::DrawIfDue();
}

void DoorWrite(std::string_view text) {
  SendText(text);
  EndWrite(text.size());
}

void DoorWriteForeign(std::string_view text) {
  const std::string harmless = Harmless(text, CallersControls());
  if (harmless == text) return DoorWrite(text);
  const bool echo_off = LocalEchoOff;
  LocalEchoOff = true;
  SendText(harmless);
  LocalEchoOff = echo_off;
  if (!LocalEchoOff) platform::Screen().Write(text);
  EndWrite(text.size());
}

void DoorWriteForeignChar(uint8_t ch) {
  if (!IsControl(ch, CallersControls())) return DoorWriteChar(ch);
  const bool echo_off = LocalEchoOff;
  LocalEchoOff = true;
  SendChar(static_cast<uint8_t>(kHarmlessGlyph));
  LocalEchoOff = echo_off;
  if (!LocalEchoOff) platform::Screen().WriteChar(ch);
  platform::terminal_view::DrawIfDue();
}

std::string HarmlessForAnyReader(std::string_view text) { return Harmless(text, kAllLowBytes); }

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
    SendCode(std::string(1, kEsc) + "[" + app::NumberText(y) + ";" + app::NumberText(x) + "H");
  }
}

uint8_t DoorWhereX() { return static_cast<uint8_t>(platform::Screen().WhereX()); }
uint8_t DoorWhereY() { return static_cast<uint8_t>(platform::Screen().WhereY()); }

}  // namespace term
