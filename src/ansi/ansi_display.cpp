// The ANSI interpreter: a state machine over the bytes, one byte at a time, carried out
// with the local console's own operations.
//
// Widths: a parameter holds 0 to 2^31-1 and a longer number stays at 2^31-1, so it acts
// as a very large value would (a move to the window's edge, a position outside it, every
// line from the cursor down). Parameters are compared whole: a value above 255 is never
// a position inside the window, and one above 32767 is never a mode, rendition or erase
// code. A reported row or column above 65535 is kept as 65535.
#include "ansi/ansi_display.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "platform/clock.h"
#include "platform/local_console.h"

namespace ansi {

ControlHook AnsiControlHook = AnsiControl;
ReplyHook AnsiReplyHook = AnsiNoReply;
bool AnsiWrap = true;
uint16_t AnsiReportRow = 0;
uint16_t AnsiReportCol = 0;

namespace {

enum class State : uint8_t { kText, kEscape, kParamStart, kAfterSeparator, kInString, kInNumber };

constexpr uint8_t kEsc = 27;
constexpr uint16_t kMaxParams = 10;
constexpr size_t kMaxQuoted = 255;
constexpr int32_t kParamMax = std::numeric_limits<int32_t>::max();

State state = State::kText;
std::array<int32_t, kMaxParams> params{};  // params[0] is parameter 1
uint16_t param_count = 0;                  // the parameter being filled, 1 to 10
uint8_t quote = 0;                         // what opened the string being read
// Quoted strings of the sequence, quotes included; no command uses them.
std::array<uint8_t, kMaxQuoted> quoted{};
size_t quoted_length = 0;
bool reverse = false;  // the console's attribute holds its two halves exchanged
uint16_t saved_x = 0, saved_y = 0;

AnsiDevice file_device;
std::ostream file(nullptr);

// The bytes of the text state that need nothing but the console's writer, so that runs of
// them go to the screen whole. With the default hook that is every byte but bell,
// backspace, tab and ESC, since AnsiControl writes the others unchanged; with another hook
// only codes 33 and up, the rest being the hook's.
using ByteSet = std::array<bool, 256>;
constexpr ByteSet PlainBytes(bool default_hook) {
  ByteSet plain{};
  for (int c = 0; c < 256; ++c) plain[c] = c >= 33 || (default_hook && c != 7 && c != 8 && c != 9 && c != kEsc);
  return plain;
}
constexpr ByteSet kPlainWithAnsiControl = PlainBytes(true);
constexpr ByteSet kPlainWithOtherHook = PlainBytes(false);

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to the PC's.
constexpr std::array<uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

uint8_t SwapHalves(uint8_t a) { return static_cast<uint8_t>((a << 4) | (a >> 4)); }

uint16_t Saturated16(int32_t v) { return static_cast<uint16_t>(std::min<int32_t>(v, 0xFFFF)); }

void WriteText(uint8_t c) {
  if (c >= 33) {
    platform::Screen().WriteChar(c);
  } else {
    AnsiControlHook(c);
  }
}

void StartSequence() {
  quoted_length = 0;
  param_count = 1;
  params.fill(0);
  state = State::kParamStart;
}

// Past the tenth, every parameter is read into the tenth.
void NextParameter() {
  if (param_count < kMaxParams) ++param_count;
  state = State::kAfterSeparator;
}

void AddDigit(uint8_t c) {
  int32_t& p = params[param_count - 1];
  const int digit = c - '0';
  p = p > (kParamMax - digit) / 10 ? kParamMax : p * 10 + digit;
}

void AppendQuoted(uint8_t c) {
  if (quoted_length < quoted.size()) quoted[quoted_length++] = c;
}

// One parameter of "m", on the plain attribute.
void Rendition(int32_t v) {
  platform::TextScreen& screen = platform::Screen();
  uint8_t a = screen.Attribute();
  if (reverse) a = SwapHalves(a);
  switch (v) {
    case 0: a = 0x07; reverse = false; break;
    case 1: a |= 0x08; break;
    case 2: case 22: a &= 0xF7; break;
    case 4: a = static_cast<uint8_t>((a & 0xF8) | 1); break;
    case 5: a |= 0x80; break;
    case 7: reverse = true; break;
    case 24: a = static_cast<uint8_t>((a & 0xF8) | 4); break;  // red, as 31: not underline off
    case 25: a &= 0x7F; break;
    case 27: reverse = false; break;
    default:
      if (v >= 30 && v <= 37) a = static_cast<uint8_t>((a & 0xF8) | kPcColour[v - 30]);
      if (v >= 40 && v <= 47) a = static_cast<uint8_t>((a & 0x8F) | kPcColour[v - 40] << 4);
      break;
  }
  if (reverse) a = SwapHalves(a);
  screen.SetAttribute(a);
}

void SetMode(int32_t mode, bool set) {
  platform::TextScreen& screen = platform::Screen();
  switch (mode) {
    case 0: screen.SetMode(40, false); break;
    case 1: screen.SetMode(40, true); break;
    case 2: screen.SetMode(80, false); break;
    case 3: screen.SetMode(80, true); break;
    case 7: AnsiWrap = set; break;
    default: break;
  }
}

// Decimal digits of v at `at`, without leading zeros; the end of them.
char* Decimal(char* at, int v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && n < 10);
  while (n > 0) *at++ = digits[--n];
  return at;
}

void ReplyCursorPosition() {
  const platform::TextScreen& screen = platform::Screen();
  std::array<char, 32> reply{};
  char* at = reply.data();
  *at++ = static_cast<char>(kEsc);
  *at++ = '[';
  at = Decimal(at, screen.WhereY());
  *at++ = ';';
  at = Decimal(at, screen.WhereX());
  *at++ = 'R';
  AnsiReplyHook(std::string_view(reply.data(), static_cast<size_t>(at - reply.data())));
}

// Lines to insert or delete: no more than there are from the cursor row down, since the
// rest would change nothing.
int LineCount(int32_t p) {
  const platform::TextScreen& screen = platform::Screen();
  return std::min(p, screen.GetWindow().Height() - screen.WhereY() + 1);
}

void Command(uint8_t c) {
  platform::TextScreen& screen = platform::Screen();
  const int32_t p1 = params[0], p2 = params[1];
  const int64_t n = p1 == 0 ? 1 : p1;
  const int64_t x = screen.WhereX(), y = screen.WhereY();
  const platform::Window& window = screen.GetWindow();
  switch (c) {
    case 'A':  // CUU
      screen.GotoXY(static_cast<int>(x), static_cast<int>(std::max<int64_t>(y - n, 1)));
      break;
    case 'B':  // CUD
      screen.GotoXY(static_cast<int>(x), static_cast<int>(std::min<int64_t>(y + n, window.Height())));
      break;
    case 'C':  // CUF
      screen.GotoXY(static_cast<int>(std::min<int64_t>(x + n, window.Width())), static_cast<int>(y));
      break;
    case 'D':  // CUB
      screen.GotoXY(static_cast<int>(std::max<int64_t>(x - n, 1)), static_cast<int>(y));
      break;
    case 'H':
    case 'f':  // CUP, HVP
      screen.GotoXY(p2 == 0 ? 1 : p2, p1 == 0 ? 1 : p1);
      break;
    case 'J':  // ED
      if (p1 == 2) screen.ClearWindow();
      break;
    case 'K':  // EL
      if (p1 == 0) screen.ClearEol();
      break;
    case 'L':  // IL
      for (int i = LineCount(p1); i > 0; --i) screen.InsertLine();
      break;
    case 'M':  // DL
      for (int i = LineCount(p1); i > 0; --i) screen.DeleteLine();
      break;
    case 'm':  // SGR
      for (uint16_t i = 0; i < param_count; ++i) Rendition(params[i]);
      break;
    case 'n':  // DSR
      if (p1 == 6) ReplyCursorPosition();
      break;
    case 'R':  // CPR
      AnsiReportRow = Saturated16(p1);
      AnsiReportCol = Saturated16(p2);
      break;
    case 's':  // save cursor
      saved_x = static_cast<uint16_t>(x);
      saved_y = static_cast<uint16_t>(y);
      break;
    case 'u':  // restore cursor
      screen.GotoXY(saved_x, saved_y);
      break;
    case 'h':  // SM
    case 'l':  // RM
      SetMode(p1, c == 'h');
      break;
    case 'P':  // DCH
    case '@':  // ICH
      break;
    default:  // not a command: the final is text
      WriteText(c);
      break;
  }
}

// The end of a sequence: back to text, then the command.
void Final(uint8_t c) {
  state = State::kText;
  Command(c);
}

void Step(uint8_t c) {
  if (c == kEsc) {
    state = State::kEscape;
    return;
  }
  switch (state) {
    case State::kText:
      WriteText(c);
      break;
    case State::kEscape:
      if (c == '[') {
        StartSequence();
      } else {
        state = State::kText;
        WriteText(c);
      }
      break;
    case State::kParamStart:
      if (c == '=' || c == '?') {  // a private-mode marker, not kept
        state = State::kAfterSeparator;
        break;
      }
      [[fallthrough]];
    case State::kAfterSeparator:
      if (IsDigit(c)) {
        params[param_count - 1] = c - '0';
        state = State::kInNumber;
      } else if (c == ';') {
        NextParameter();
      } else if (c == '"' || c == '\'') {
        quote = c;
        AppendQuoted(c);
        state = State::kInString;
      } else {
        Final(c);
      }
      break;
    case State::kInString:
      AppendQuoted(c);
      if (c == quote) state = State::kAfterSeparator;
      break;
    case State::kInNumber:
      if (IsDigit(c)) {
        AddDigit(c);
      } else if (c == ';') {
        NextParameter();
      } else {
        Final(c);
      }
      break;
  }
}

void Tab() {
  platform::TextScreen& screen = platform::Screen();
  int x = screen.WhereX();
  if (x >= 71) return;
  do {
    ++x;
  } while (x % 8 != 1);
  // A window narrower than the stop ends the move at its last column.
  screen.GotoXY(std::min(x, screen.GetWindow().Width()), screen.WhereY());
}

// A whole ESC "[" sequence of numbers and separators is taken in one loop, with the same
// steps as the byte-by-byte machine: art files are full of them. Anything else (a quoted
// string, an ESC inside, the end of the text) leaves the machine in the state it has
// reached, and the bytes from there go through it as usual.
const uint8_t* TakeSequence(const uint8_t* at, const uint8_t* end) {
  StartSequence();
  const uint8_t* p = at + 2;
  if (p < end && (*p == '=' || *p == '?')) {
    state = State::kAfterSeparator;
    ++p;
  }
  for (; p < end; ++p) {
    const uint8_t c = *p;
    if (IsDigit(c)) {
      if (state == State::kInNumber) {
        AddDigit(c);
      } else {
        params[param_count - 1] = c - '0';
        state = State::kInNumber;
      }
    } else if (c == ';') {
      NextParameter();
    } else if (c == '"' || c == '\'' || c == kEsc) {
      return p;
    } else {
      Final(c);
      return p + 1;
    }
  }
  return p;
}

}  // namespace

void AnsiDisplay(std::string_view text) {
  const auto* at = reinterpret_cast<const uint8_t*>(text.data());
  const auto* const end = at + text.size();
  while (at < end) {
    if (state == State::kText && *at == kEsc && at + 1 < end && at[1] == '[') {
      at = TakeSequence(at, end);
      continue;
    }
    if (state == State::kText) {
      // Looked up for every run: a hook may put another hook in place.
      const ByteSet& plain = AnsiControlHook == AnsiControl ? kPlainWithAnsiControl : kPlainWithOtherHook;
      const uint8_t* run = at;
      while (run < end && plain[*run]) ++run;
      if (run != at) {
        platform::Screen().Write(std::string_view(reinterpret_cast<const char*>(at), static_cast<size_t>(run - at)));
        at = run;
        continue;
      }
    }
    Step(*at++);
  }
}

void AnsiControl(uint8_t c) {
  platform::TextScreen& screen = platform::Screen();
  switch (c) {
    case 7:
      screen.NoSound();
      screen.Sound(500);
      platform::TheClock().Sleep(50);
      screen.NoSound();
      platform::TheClock().Sleep(50);
      break;
    case 8:
      if (screen.WhereX() > 1) {
        screen.WriteChar(8);
        screen.WriteChar(' ');
        screen.WriteChar(8);
      }
      break;
    case 9:
      Tab();
      break;
    default:
      screen.WriteChar(c);
      break;
  }
}

void AnsiNoReply(std::string_view) {}

std::ostream& AnsiFile() { return file; }

void AnsiStart() {
  state = State::kText;
  params.fill(0);
  param_count = 0;
  quote = 0;
  quoted_length = 0;
  reverse = false;
  saved_x = saved_y = 0;
  AnsiReportRow = AnsiReportCol = 0;
  AssignAnsi(file, file_device);
  AnsiWrap = true;
  AnsiReplyHook = AnsiNoReply;
  AnsiControlHook = AnsiControl;
}

}  // namespace ansi
