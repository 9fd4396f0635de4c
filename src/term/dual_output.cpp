#include "term/dual_output.h"

#include <algorithm>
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

std::string AnsiColours() {
  std::string code(1, kEsc);
  code += kForeground[CurFore & 0x0F];
  code += kBackground[CurBack & 0x07];
  return code;
}

void SendCode(std::string_view code);

void AnsiGoto(uint8_t x, uint8_t y) {
  SendCode(std::string(1, kEsc) + "[" + app::NumberText(y) + ";" + app::NumberText(x) + "H");
}

void AvatarGoto(uint8_t x, uint8_t y) {
  const char code[] = {0x16, 0x08, static_cast<char>(y), static_cast<char>(x)};
  SendCode(std::string_view(code, sizeof code));
}

// The colour codes after a change of the local attribute: ANSI's after a reset where one
// is due, AVATAR's new attribute.
void AnsiColour(bool reset) {
  if (reset) DoorWrite(kAnsiReset);
  DoorWrite(AnsiColours());
}

void AvatarColour(bool /*reset*/) {
  const char code[] = {0x16, 0x01, static_cast<char>(DoorAttr)};
  DoorWrite(std::string_view(code, sizeof code));
}

// The callers' terminals the door speaks to, one row each.
struct Emulation {
  std::string_view name;
  bool avatar;  // AVATAR codes rather than ANSI ones; the terminal is PC-style
  bool utf8;    // characters go as UTF-8, not as code page 437 bytes
  // The terminal holds its cursor at column 80 until the next character, and a clear
  // leaves it where it stood: both are made good after the fact, for the caller only.
  bool wraps_late;
  std::string_view clear_screen;
  std::string_view clear_eol;
  void (*go_to)(uint8_t x, uint8_t y);
  void (*colour)(bool reset);
};

constexpr Emulation kEmulations[] = {
    {"ansi", false, false, false, "\x1b[2J", "\x1b[K", AnsiGoto, AnsiColour},
    {"ansi-vt", false, false, true, "\x1b[2J", "\x1b[K", AnsiGoto, AnsiColour},
    {"ansi-utf8", false, true, true, "\x1b[2J", "\x1b[K", AnsiGoto, AnsiColour},
    {"ansi-utf8-pc", false, true, false, "\x1b[2J", "\x1b[K", AnsiGoto, AnsiColour},
    {"avatar", true, false, false, "\x0c", "\x16\x07", AvatarGoto, AvatarColour},
};
constexpr const Emulation& kAvatar = kEmulations[4];

const Emulation* ansi_emulation = &kEmulations[0];

const Emulation& Caller() { return door::Session.AvatarMode ? kAvatar : *ansi_emulation; }

bool Avatar() { return door::Session.AvatarMode; }

// Where an xterm-style caller's cursor stands, followed through everything it is sent, so
// that its two differences from a PC-style terminal can be made good as they happen.
namespace caller_cursor {

enum class State : uint8_t { kText, kEscape, kSequence };
constexpr size_t kMaxParameters = 16;
constexpr std::string_view kNextRow = "\r\n";
constexpr std::string_view kHome = "\x1b[H";

State state = State::kText;
int column = 1;
int saved_column = 1;
std::string parameters;

void Start(int at) {
  state = State::kText;
  column = at;
  saved_column = at;
  parameters.clear();
}

// The n-th number of the parameters (counted from 0), or `fallback` when it is absent or 0.
int Parameter(size_t n, int fallback) {
  size_t from = 0;
  for (size_t i = 0; i < n && from != std::string::npos; ++i) {
    from = parameters.find(';', from);
    if (from != std::string::npos) ++from;
  }
  if (from == std::string::npos) return fallback;
  int value = 0;
  for (size_t i = from; i < parameters.size() && parameters[i] >= '0' && parameters[i] <= '9'; ++i) {
    value = std::min(value * 10 + (parameters[i] - '0'), 1000);
  }
  return value == 0 ? fallback : value;
}

int Clamped(int x) { return std::clamp(x, 1, 80); }

// A sequence ends: the column it leaves, and the fix-up it needs.
std::string_view Sequence(char final) {
  switch (final) {
    case 'H':  // CUP
    case 'f':  // HVP
      column = Clamped(Parameter(1, 1));
      break;
    case 'C':  // CUF
      column = Clamped(column + Parameter(0, 1));
      break;
    case 'D':  // CUB
      column = Clamped(column - Parameter(0, 1));
      break;
    case 'G':  // CHA
      column = Clamped(Parameter(0, 1));
      break;
    case 's':
      saved_column = column;
      break;
    case 'u':
      column = saved_column;
      break;
    case 'J':  // a PC-style terminal homes the cursor on a whole clear
      if (parameters == "2") {
        column = 1;
        return kHome;
      }
      break;
    default:
      break;
  }
  return {};
}

// One byte as the caller gets it; the fix-up it needs after it, if any.
std::string_view Step(uint8_t byte, bool utf8) {
  switch (state) {
    case State::kEscape:
      state = byte == '[' ? State::kSequence : State::kText;
      parameters.clear();
      return {};
    case State::kSequence:
      if (byte >= 0x40 && byte <= 0x7E) {
        state = State::kText;
        return Sequence(static_cast<char>(byte));
      }
      if (byte >= 0x20 && parameters.size() < kMaxParameters) parameters.push_back(static_cast<char>(byte));
      return {};
    case State::kText:
      break;
  }
  switch (byte) {
    case 0x1B:
      state = State::kEscape;
      return {};
    case '\r':
      column = 1;
      return {};
    case '\b':
      column = std::max(1, column - 1);
      return {};
    case '\t':
      column = std::min(80, (column - 1) / 8 * 8 + 9);
      return {};
    default:
      break;
  }
  // Other control codes leave an xterm-style cursor where it is, and so does DEL unless it
  // goes as the glyph.
  if (byte < 0x20 || (byte == 0x7F && !utf8)) return {};
  if (column < 80) {
    ++column;
    return {};
  }
  column = 1;
  return kNextRow;
}

}  // namespace caller_cursor

// Codes reach the caller only, through the same path as text.
void SendCode(std::string_view code) {
  LocalEchoOff = true;
  DoorWrite(code);
  LocalEchoOff = false;
}

// The local attribute changed from the door's own copy, and the caller told.
template <typename Change>
void ChangeColour(Change change, bool ansi_reset) {
  LocalEchoOff = true;
  platform::TextScreen& screen = platform::Screen();
  screen.SetAttribute(DoorAttr);
  change(screen);
  DoorAttr = screen.Attribute();
  Caller().colour(ansi_reset);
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
void SendBoth(std::string_view text) {
  platform::NoteActivity();
  bool remote = door::Session.RemoteActive;
  if (remote) door::ActOnSignals();
  if (!remote || platform::Fossil().TakeRunIntoWindow(text)) {
    if (!LocalEchoOff) platform::Screen().Write(text);
  } else {
    for (char c : text) SendChar(static_cast<uint8_t>(c));
  }
}

void SendFixUp(std::string_view fix) {
  const bool echo_off = LocalEchoOff;
  LocalEchoOff = true;
  SendBoth(fix);
  LocalEchoOff = echo_off;
}

// A text to both sides, with the fix-ups an xterm-style caller needs after the bytes that
// need them.
void SendText(std::string_view text) {
  const Emulation& caller = Caller();
  if (!caller.wraps_late || !door::Session.RemoteActive) {
    SendBoth(text);
    return;
  }
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view fix = caller_cursor::Step(static_cast<uint8_t>(text[i]), caller.utf8);
    if (fix.empty()) continue;
    SendBoth(text.substr(from, i + 1 - from));
    SendFixUp(fix);
    from = i + 1;
  }
  SendBoth(text.substr(from));
}

}  // namespace

void DoorWriteChar(uint8_t ch) {
  SendChar(ch);
  const Emulation& caller = Caller();
  if (caller.wraps_late && door::Session.RemoteActive) {
    const std::string_view fix = caller_cursor::Step(ch, caller.utf8);
    if (!fix.empty()) SendFixUp(fix);
  }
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
  SendCode(Caller().clear_screen);
  LineCount = 0;
}

void DoorClrEol() {
  platform::Screen().ClearEol();
  SendCode(Caller().clear_eol);
}

void DoorGotoXY(uint8_t x, uint8_t y) {
  platform::Screen().GotoXY(x, y);
  Caller().go_to(x, y);
}

uint8_t DoorWhereX() { return static_cast<uint8_t>(platform::Screen().WhereX()); }
uint8_t DoorWhereY() { return static_cast<uint8_t>(platform::Screen().WhereY()); }

void UseCallerTerminal(bool utf8, bool wraps_at_once, uint8_t column) {
  for (const Emulation& row : kEmulations) {
    if (!row.avatar && row.utf8 == utf8 && row.wraps_late == !wraps_at_once) ansi_emulation = &row;
  }
  caller_cursor::Start(column);
  if (door::Session.RemoteActive) platform::Fossil().UseUtf8(Caller().utf8);
}

std::string_view CallerEmulationName() { return Caller().name; }

}  // namespace term
