#include "term/dual_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/caller_link.h"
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

std::string AnsiColours() {
  std::string code(1, kEsc);
  code += kForeground[CurFore & 0x0F];
  code += kBackground[CurBack & 0x07];
  return code;
}

void SendCode(std::string_view code);
void WriteCode(std::string_view code);

void AnsiGoto(uint8_t x, uint8_t y) {
  SendCode(std::string(1, kEsc) + "[" + platform::NumberText(y) + ";" + platform::NumberText(x) + "H");
}

void AvatarGoto(uint8_t x, uint8_t y) {
  const char code[] = {0x16, 0x08, static_cast<char>(y), static_cast<char>(x)};
  SendCode(std::string_view(code, sizeof code));
}

// The colour codes after a change of the local attribute: ANSI's after a reset where one
// is due, AVATAR's new attribute.
void AnsiColour(bool reset) {
  if (reset) WriteCode(kAnsiReset);
  WriteCode(AnsiColours());
}

void AvatarColour(bool /*reset*/) {
  const char code[] = {0x16, 0x01, static_cast<char>(DoorAttr)};
  WriteCode(std::string_view(code, sizeof code));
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
  uint32_t controls;  // the low bytes it acts on (see kAnsiControls)
};

constexpr Emulation kEmulations[] = {
    {"ansi", false, false, false, "\x1b[2J", "\x1b[K", AnsiGoto, AnsiColour, kAnsiControls},
    {"ansi-vt", false, false, true, "\x1b[2J", "\x1b[K", AnsiGoto, AnsiColour, kAnsiControls},
    {"ansi-utf8", false, true, true, "\x1b[2J", "\x1b[K", AnsiGoto, AnsiColour, kAnsiControls},
    {"ansi-utf8-pc", false, true, false, "\x1b[2J", "\x1b[K", AnsiGoto, AnsiColour, kAnsiControls},
    {"avatar", true, false, false, "\x0c", "\x16\x07", AvatarGoto, AvatarColour, kAvatarControls},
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
// The parameter bytes of the sequence being sent; more than fit are not kept.
std::array<char, kMaxParameters> parameters{};
size_t parameter_length = 0;

void Start(int at) {
  state = State::kText;
  column = at;
  saved_column = at;
  parameter_length = 0;
}

// The n-th number of the parameters (counted from 0), or `fallback` when it is absent or 0.
int Parameter(std::string_view parameters, size_t n, int fallback) {
  size_t at = 0;
  for (size_t skipped = 0; skipped < n; ++at) {
    if (at == parameters.size()) return fallback;
    if (parameters[at] == ';') ++skipped;
  }
  int value = 0;
  for (; at < parameters.size() && parameters[at] >= '0' && parameters[at] <= '9'; ++at) {
    value = std::min(value * 10 + (parameters[at] - '0'), 1000);
  }
  return value == 0 ? fallback : value;
}

int Clamped(int x) { return std::clamp(x, 1, 80); }

// The finals of the sequences Sequence acts on.
bool MovesColumn(char final) {
  switch (final) {
    case 'H':
    case 'f':
    case 'C':
    case 'D':
    case 'G':
    case 's':
    case 'u':
    case 'J':
      return true;
    default:
      return false;
  }
}

// A sequence ends (with at most kMaxParameters of its parameters): the column it leaves,
// and the fix-up it needs.
std::string_view Sequence(char final, std::string_view parameters) {
  switch (final) {
    case 'H':  // CUP
    case 'f':  // HVP
      column = Clamped(Parameter(parameters, 1, 1));
      break;
    case 'C':  // CUF
      column = Clamped(column + Parameter(parameters, 0, 1));
      break;
    case 'D':  // CUB
      column = Clamped(column - Parameter(parameters, 0, 1));
      break;
    case 'G':  // CHA
      column = Clamped(Parameter(parameters, 0, 1));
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

// What each of up to 64 bytes can be to the cursor, bit k for bytes[k]; none past n.
struct ByteKinds {
  uint64_t stops = 0;   // below 20h, and DEL where it moves nothing: the ends of runs of characters
  uint64_t params = 0;  // 20h-3Fh: what a sequence's parameters are made of
  uint64_t finals = 0;  // 40h-7Eh: what ends a sequence
};

ByteKinds Classify(const uint8_t* bytes, size_t n, bool del_moves) {
  ByteKinds kinds;
#if defined(__SSE2__)
  for (size_t part = 0; 16 * part < n; ++part) {
    // Sixteen at a time; a last part that is shorter comes from a copy, not past the end.
    uint8_t padded[16] = {};
    const uint8_t* from = bytes + 16 * part;
    if (n - 16 * part < 16) from = static_cast<const uint8_t*>(std::memcpy(padded, from, n - 16 * part));
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    auto within = [&x](uint8_t low, uint8_t high) {
      const __m128i above = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(low)));
      return _mm_cmpeq_epi8(_mm_min_epu8(above, _mm_set1_epi8(static_cast<char>(high - low))), above);
    };
    auto bits = [part](__m128i mask) {
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(mask))} << (16 * part);
    };
    __m128i stops = within(0x00, 0x1F);
    if (!del_moves) stops = _mm_or_si128(stops, _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)));
    kinds.stops |= bits(stops);
    kinds.params |= bits(within(0x20, 0x3F));
    kinds.finals |= bits(within(0x40, 0x7E));
  }
  if (n < 64) {
    const uint64_t present = (uint64_t{1} << n) - 1;
    kinds.stops &= present;
    kinds.params &= present;
    kinds.finals &= present;
  }
#else
  for (size_t k = 0; k < n; ++k) {
    const uint8_t byte = bytes[k];
    const uint64_t bit = uint64_t{1} << k;
    if (byte < 0x20 || (byte == 0x7F && !del_moves)) kinds.stops |= bit;
    if (byte >= 0x20 && byte < 0x40) kinds.params |= bit;
    if (byte >= 0x40 && byte <= 0x7E) kinds.finals |= bit;
  }
#endif
  return kinds;
}

// Follows the caller's cursor through text[from..]: the end of the part that needs no
// fix-up, which is just after a byte that needs `fix`, or the text's end. All of a long
// output goes through here, art files full of short runs and sequences among them: the
// bytes are sorted 64 at a time, runs of characters are skipped whole, a sequence is
// taken at once and only the parameters of those that move the column are looked at.
size_t Scan(std::string_view text, size_t from, bool utf8, std::string_view& fix) {
  fix = {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
  size_t i = from;
  int at = column;
  while (i < size) {
    if (state == State::kText) {
      const uint8_t* window = bytes + i;
      const size_t n = std::min<size_t>(64, size - i);
      // DEL is a character only where it goes as its glyph; elsewhere it moves nothing.
      const ByteKinds kinds = Classify(window, n, utf8);
      size_t pos = 0;
      bool restart = false;
      while (pos < n && state == State::kText && !restart) {
        const uint64_t ahead = kinds.stops >> pos;
        const size_t run = ahead != 0 ? static_cast<size_t>(std::countr_zero(ahead)) : n - pos;
        // From column c, 80 - c characters go on the row; the next one lands in column 80.
        if (run >= static_cast<size_t>(81 - at)) {
          column = 1;
          fix = kNextRow;
          return i + pos + static_cast<size_t>(81 - at);
        }
        at += static_cast<int>(run);
        pos += run;
        if (pos == n) break;
        switch (window[pos++]) {
          case 0x1B: {
            // A sequence whole in the window: its parameters, then its final.
            const size_t first = pos + 1;
            if (first < n && window[pos] == '[') {
              const size_t last = first + static_cast<size_t>(std::countr_zero(~kinds.params >> first));
              if (last < n && ((kinds.finals >> last) & 1) != 0) {
                pos = last + 1;
                const auto final = static_cast<char>(window[last]);
                if (!MovesColumn(final)) break;
                column = at;
                fix = Sequence(final, {reinterpret_cast<const char*>(window) + first,
                                       std::min(kMaxParameters, last - first)});
                at = column;
                if (!fix.empty()) return i + pos;
                break;
              }
            }
            // One that began in this window and may end in the next: looked at again there.
            if (pos > 1 && n == 64 && i + n < size) {
              pos -= 1;
              restart = true;
              break;
            }
            state = State::kEscape;  // the rest a byte at a time
            break;
          }
          case '\r':
            at = 1;
            break;
          case '\b':
            at = std::max(1, at - 1);
            break;
          case '\t':
            at = std::min(80, (at - 1) / 8 * 8 + 9);
            break;
          default:  // other control codes leave an xterm-style cursor where it is
            break;
        }
      }
      i += pos;
    } else if (state == State::kEscape) {
      state = bytes[i++] == '[' ? State::kSequence : State::kText;
      parameter_length = 0;
    } else {
      // Parameters (digits and ';') come in a run of their own.
      for (; i < size && bytes[i] >= 0x20 && bytes[i] < 0x40; ++i) {
        if (parameter_length < kMaxParameters) parameters[parameter_length++] = static_cast<char>(bytes[i]);
      }
      if (i == size) break;
      const uint8_t byte = bytes[i++];
      if (byte >= 0x40 && byte <= 0x7E) {
        state = State::kText;
        column = at;
        fix = Sequence(static_cast<char>(byte), {parameters.data(), parameter_length});
        at = column;
        if (!fix.empty()) return i;
      } else if (byte >= 0x20 && parameter_length < kMaxParameters) {
        parameters[parameter_length++] = static_cast<char>(byte);
      }
    }
  }
  column = at;
  return size;
}

}  // namespace caller_cursor

// Codes reach the caller only, through the same path as text.
void SendCode(std::string_view code) {
  LocalEchoOff = true;
  WriteCode(code);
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
  if (!remote || platform::FossilWindow().TakeRunIntoWindow(text)) {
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
  if (!caller.wraps_late || !door::Session.RemoteActive || text.empty()) {
    SendBoth(text);
    return;
  }
  for (size_t from = 0; from < text.size();) {
    std::string_view fix;
    const size_t end = caller_cursor::Scan(text, from, caller.utf8, fix);
    SendBoth(text.substr(from, end - from));
    if (!fix.empty()) SendFixUp(fix);
    from = end;
  }
}

// A code goes to the caller as text does, but it is not a line of the page: counted, a
// colour change near the right edge opened a More prompt, whose own colour change opened
// another, without end.
void WriteCode(std::string_view code) {
  SendText(code);
  platform::terminal_view::DrawIfDue();
}

// After a text of `size` bytes went out.
void EndWrite(size_t size) {
  platform::terminal_view::DrawIfDue();
  // The local column is used even with local echo off: a full block of the file display
  // counts as a line wherever the local cursor stands.
  if (PagingOn && DoorWhereX() + size > 80) CountLine();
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
  const Emulation& caller = Caller();
  if (caller.wraps_late && door::Session.RemoteActive) {
    std::string_view fix;
    caller_cursor::Scan(std::string_view(reinterpret_cast<const char*>(&ch), 1), 0, caller.utf8, fix);
    if (!fix.empty()) SendFixUp(fix);
  }
  platform::terminal_view::DrawIfDue();
}

void DoorWrite(std::string_view text) {
  SendText(text);
  EndWrite(text.size());
}

void DoorWriteForeign(std::string_view text) {
  const std::string harmless = Harmless(text, Caller().controls);
  if (harmless == text) return DoorWrite(text);
  const bool echo_off = LocalEchoOff;
  LocalEchoOff = true;
  SendText(harmless);
  LocalEchoOff = echo_off;
  if (!LocalEchoOff) platform::Screen().Write(text);
  EndWrite(text.size());
}

void DoorWriteForeignChar(uint8_t ch) {
  if (!IsControl(ch, Caller().controls)) return DoorWriteChar(ch);
  const bool echo_off = LocalEchoOff;
  LocalEchoOff = true;
  DoorWriteChar(static_cast<uint8_t>(kHarmlessGlyph));
  LocalEchoOff = echo_off;
  if (!LocalEchoOff) platform::Screen().WriteChar(ch);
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
  if (door::Session.RemoteActive) platform::TheCallerLink().UseUtf8(Caller().utf8);
}

std::string_view CallerEmulationName() { return Caller().name; }

}  // namespace term
