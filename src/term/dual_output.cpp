#include "term/dual_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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
  uint64_t stops = 0;     // below 20h, and DEL where it moves nothing: never characters
  uint64_t params = 0;    // 20h-3Fh: what a sequence's parameters are made of
  uint64_t finals = 0;    // 40h-7Eh: what ends a sequence
  // The finals that move the column and BS, HT and CR; or more of the finals and bytes
  // below 20h, all but 'm' (colours move nothing, and most sequences are colours).
  uint64_t moves = 0;
  uint64_t escapes = 0;   // ESC
  uint64_t brackets = 0;  // '['
};

ByteKinds ClassifyNarrow(const uint8_t* bytes, size_t n, bool del_moves) {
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
    auto is = [&x](uint8_t byte) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(byte))); };
    auto bits = [part](__m128i mask) {
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(mask))} << (16 * part);
    };
    __m128i stops = within(0x00, 0x1F);
    if (!del_moves) stops = _mm_or_si128(stops, is(0x7F));
    const __m128i finals = within(0x40, 0x7E);
    // 08h, 09h, 0Ch and 0Dh are the bytes that are 08h with bits 0 and 2 as they may be.
    const __m128i controls = _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xFA))), _mm_set1_epi8(0x08));
    kinds.stops |= bits(stops);
    kinds.params |= bits(within(0x20, 0x3F));
    kinds.finals |= bits(finals);
    kinds.moves |= bits(_mm_or_si128(_mm_andnot_si128(is('m'), finals), controls));
    kinds.escapes |= bits(is(0x1B));
    kinds.brackets |= bits(is('['));
  }
  if (n < 64) {
    const uint64_t present = (uint64_t{1} << n) - 1;
    kinds.stops &= present;
    kinds.params &= present;
    kinds.finals &= present;
    kinds.moves &= present;
    kinds.escapes &= present;
    kinds.brackets &= present;
  }
#else
  for (size_t k = 0; k < n; ++k) {
    const uint8_t byte = bytes[k];
    const uint64_t bit = uint64_t{1} << k;
    const bool final = byte >= 0x40 && byte <= 0x7E;
    if (byte < 0x20 || (byte == 0x7F && !del_moves)) kinds.stops |= bit;
    if (byte >= 0x20 && byte < 0x40) kinds.params |= bit;
    if (final) kinds.finals |= bit;
    if ((final && byte != 'm') || byte == 0x08 || byte == 0x09 || byte == 0x0C || byte == 0x0D) kinds.moves |= bit;
    if (byte == 0x1B) kinds.escapes |= bit;
    if (byte == '[') kinds.brackets |= bit;
  }
#endif
  return kinds;
}

#if defined(__x86_64__)
// All 64 at once where the processor has 64-byte vectors, the moves exactly: a byte is one
// when the sets of its high and of its low four bits have a member in common.
#define BRINDLE_WIDE __attribute__((target("avx512f,avx512bw")))
BRINDLE_WIDE inline __m512i All(uint8_t byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
BRINDLE_WIDE inline uint64_t Within(__mmask64 present, __m512i x, uint8_t low, uint8_t high) {
  return _mm512_mask_cmple_epu8_mask(present, _mm512_sub_epi8(x, All(low)), All(static_cast<uint8_t>(high - low)));
}
BRINDLE_WIDE inline uint64_t Is(__mmask64 present, __m512i x, uint8_t byte) {
  return _mm512_mask_cmpeq_epi8_mask(present, x, All(byte));
}

// Rows 0h, 4h, 6h and 7h: BS HT CR; C D G H J; f; s u; once for each 16 bytes of a vector.
constexpr std::array<uint8_t, 16> kHighSet = {8, 0, 0, 0, 1, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<uint8_t, 16> kLowSet = {0, 0, 0, 1 | 4, 1, 4, 2, 1, 1 | 8, 8, 1, 0, 0, 8, 0, 0};
constexpr std::array<uint8_t, 64> FourTimes(const std::array<uint8_t, 16>& row) {
  std::array<uint8_t, 64> table{};
  for (size_t k = 0; k < 64; ++k) table[k] = row[k % 16];
  return table;
}
constexpr std::array<uint8_t, 64> kHighSets = FourTimes(kHighSet);
constexpr std::array<uint8_t, 64> kLowSets = FourTimes(kLowSet);

BRINDLE_WIDE ByteKinds ClassifyWide(const uint8_t* bytes, size_t n, bool del_moves) {
  const __mmask64 present = n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
  const __m512i x = _mm512_maskz_loadu_epi8(present, bytes);  // nothing is read past n
  const __m512i high_sets = _mm512_loadu_si512(kHighSets.data());
  const __m512i low_sets = _mm512_loadu_si512(kLowSets.data());
  const __m512i nibble = All(0x0F);
  const __m512i sets = _mm512_and_si512(_mm512_shuffle_epi8(high_sets, _mm512_and_si512(_mm512_srli_epi16(x, 4), nibble)),
                                        _mm512_shuffle_epi8(low_sets, _mm512_and_si512(x, nibble)));
  ByteKinds kinds;
  kinds.stops = Within(present, x, 0x00, 0x1F) | (del_moves ? 0 : Is(present, x, 0x7F));
  kinds.params = Within(present, x, 0x20, 0x3F);
  kinds.finals = Within(present, x, 0x40, 0x7E);
  kinds.moves = _mm512_mask_test_epi8_mask(present, sets, sets);
  kinds.escapes = Is(present, x, 0x1B);
  kinds.brackets = Is(present, x, '[');
  return kinds;
}
#undef BRINDLE_WIDE

// Chosen at the first use, not at start-up: that may come before the processor is known.
using Classifier = ByteKinds (*)(const uint8_t*, size_t, bool);
Classifier TheClassifier() {
  static const Classifier classify = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") ? ClassifyWide : ClassifyNarrow;
  }();
  return classify;
}
#else
constexpr auto TheClassifier() { return ClassifyNarrow; }
#endif

uint64_t Below(size_t k) { return k >= 64 ? ~uint64_t{0} : (uint64_t{1} << k) - 1; }
uint64_t Highest(uint64_t bits) { return bits == 0 ? 0 : uint64_t{1} << (63 - std::countl_zero(bits)); }

// The index of the set bit that has `n` set bits below it.
size_t NthBit(uint64_t bits, int n) {
  for (; n > 0; --n) bits &= bits - 1;
  return static_cast<size_t>(std::countr_zero(bits));
}

// Follows the caller's cursor through text[from..]: the end of the part that needs no
// fix-up, which is just after a byte that needs `fix`, or the text's end. All of a long
// output goes through here, and art files are short runs and sequences by the thousand: a
// branch per one of them is what it would cost. So 64 bytes at a time are sorted into bit
// sets, the sequences ESC [ ... whole in them found by a carry through their parameters,
// and only what moves the column is visited one by one (CR, BS, HT and the finals but
// colours'); the characters between are counted, not walked. What is not so plain (an ESC
// without '[', a sequence cut by the window's end or ending in no final) goes a byte at a
// time from its ESC.
#if defined(__x86_64__) && !defined(__clang_analyzer__)
__attribute__((target_clones("popcnt", "default")))
#endif
size_t Scan(std::string_view text, size_t from, bool utf8, std::string_view& fix) {
  fix = {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
  size_t i = from;
  int at = column;
  const auto classify = TheClassifier();
  while (i < size) {
    if (state == State::kText) {
      const uint8_t* window = bytes + i;
      const size_t n = std::min<size_t>(64, size - i);
      // DEL is a character only where it goes as its glyph; elsewhere it moves nothing.
      const ByteKinds kinds = classify(window, n, utf8);
      const uint64_t starts = kinds.escapes & (kinds.brackets >> 1);
      // Each start's parameters carry to the byte after them: its final, if it is one.
      uint64_t sum = 0;
      const bool past_window = __builtin_add_overflow(kinds.params, starts << 2, &sum);
      const uint64_t ends = sum & ~kinds.params;
      uint64_t other = kinds.escapes & ~starts;
      // Only the last start can miss its end: its parameters ran past the window, or its
      // '[' was the window's last byte.
      if (past_window || (starts >> 62) != 0) other |= Highest(starts);
      if (const uint64_t no_final = ends & ~kinds.finals) other |= Highest(starts & ((no_final & (0 - no_final)) - 1));
      const size_t cut = other != 0 ? static_cast<size_t>(std::countr_zero(other)) : n;
      const uint64_t inside = Below(cut);
      const uint64_t sequence_starts = starts & inside;
      const uint64_t sequence_ends = ends & inside;
      const uint64_t sequences = (sequence_ends - sequence_starts) | sequence_ends;
      uint64_t chars = ~(kinds.stops | sequences) & inside;
      uint64_t events = kinds.moves & (sequence_ends | kinds.stops) & inside;
      for (;;) {
        const uint64_t before = (events & (0 - events)) - 1;  // all bits when no event is left
        const uint64_t run = chars & before;
        const int count = std::popcount(run);
        // From column c, 80 - c characters go on the row; the next one lands in column 80.
        if (count >= 81 - at) {
          column = 1;
          fix = kNextRow;
          return i + NthBit(run, 80 - at) + 1;
        }
        at += count;
        if (events == 0) break;
        chars &= ~before;
        const size_t event = static_cast<size_t>(std::countr_zero(events));
        events &= events - 1;
        switch (window[event]) {
          case '\r':
            at = 1;
            break;
          case '\b':
            at = std::max(1, at - 1);
            break;
          case '\t':
            at = std::min(80, (at - 1) / 8 * 8 + 9);
            break;
          case '\f':  // leaves an xterm-style cursor where it is
            break;
          default: {  // the final of a sequence
            const size_t first = static_cast<size_t>(63 - std::countl_zero(sequence_starts & Below(event))) + 2;
            column = at;
            fix = Sequence(static_cast<char>(window[event]),
                           {reinterpret_cast<const char*>(window) + first, std::min(kMaxParameters, event - first)});
            at = column;
            if (!fix.empty()) return i + event + 1;
          }
        }
      }
      if (cut > 0) {
        i += cut;  // the next window starts at what was not plain, or is the next 64
      } else {
        state = State::kEscape;  // the rest of that sequence a byte at a time
        ++i;
      }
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
