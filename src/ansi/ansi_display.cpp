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
#include "platform/pc_codes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ansi {

ControlHook AnsiControlHook = AnsiControl;
ReplyHook AnsiReplyHook = AnsiNoReply;
bool AnsiWrap = true;
uint16_t AnsiReportRow = 0;
uint16_t AnsiReportCol = 0;

namespace {

enum class State : uint8_t { kText, kEscape, kParamStart, kAfterSeparator, kInString, kInNumber };

using platform::key::kEsc;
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

void AppendQuoted(uint8_t c) {
  if (quoted_length < quoted.size()) quoted[quoted_length++] = c;
}

// What one parameter of "m" does to the plain attribute and the reverse flag, each as
// (value & keep) | put, so that no parameter takes a branch of its own. Parameters from 48
// up change nothing; the step after the table is that one.
struct RenditionStep {
  uint8_t keep = 0xFF, put = 0x00;
  uint8_t reverse_keep = 1, reverse_put = 0;
};

constexpr size_t kRenditionCodes = 48;

constexpr std::array<RenditionStep, kRenditionCodes + 1> RenditionSteps() {
  std::array<RenditionStep, kRenditionCodes + 1> steps{};
  steps[0] = {0x00, 0x07, 0, 0};
  steps[1] = {0xFF, 0x08, 1, 0};
  steps[2] = steps[22] = {0xF7, 0x00, 1, 0};
  steps[4] = {0xF8, 0x01, 1, 0};
  steps[5] = {0xFF, 0x80, 1, 0};
  steps[7] = {0xFF, 0x00, 0, 1};
  steps[24] = {0xF8, 0x04, 1, 0};  // red, as 31: not underline off
  steps[25] = {0x7F, 0x00, 1, 0};
  steps[27] = {0xFF, 0x00, 0, 0};
  for (int v = 0; v < 8; ++v) {
    steps[30 + v] = {0xF8, kPcColour[v], 1, 0};
    steps[40 + v] = {0x8F, static_cast<uint8_t>(kPcColour[v] << 4), 1, 0};
  }
  return steps;
}
constexpr std::array<RenditionStep, kRenditionCodes + 1> kRenditionSteps = RenditionSteps();

const RenditionStep& StepFor(int32_t v) {
  return kRenditionSteps[v >= 0 && v < static_cast<int32_t>(kRenditionCodes) ? static_cast<size_t>(v)
                                                                              : kRenditionCodes];
}

// The steps of "m" in turn, `step_at(i)` the i-th of `count`, on the plain attribute; the
// console's holds the two halves exchanged while reverse is on. The attribute they leave.
template <typename StepAt>
uint8_t Rendered(uint8_t attribute, bool& reverse_on, size_t count, StepAt step_at) {
  uint8_t a = attribute;
  uint8_t reversed = reverse_on ? 1 : 0;
  if (reversed) a = SwapHalves(a);
  for (size_t i = 0; i < count; ++i) {
    const RenditionStep& step = step_at(i);
    a = static_cast<uint8_t>((a & step.keep) | step.put);
    reversed = static_cast<uint8_t>((reversed & step.reverse_keep) | step.reverse_put);
  }
  reverse_on = reversed != 0;
  return reverse_on ? SwapHalves(a) : a;
}

// The parameters of the sequence just read.
void Rendition() {
  platform::TextScreen& screen = platform::Screen();
  screen.SetAttribute(Rendered(screen.Attribute(), reverse, param_count, [](size_t i) -> const RenditionStep& {
    return StepFor(params[i]);
  }));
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
  // Colour changes are most of what art files hold.
  if (c == 'm') {
    Rendition();
    return;
  }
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
    // Numbers, separators, the private-mode marker and the final are ContinueSequence's;
    // what comes here in a sequence is a quote, which opens a string where a parameter may
    // start and is the final after a number.
    case State::kParamStart:
    case State::kAfterSeparator:
      if (c == '"' || c == '\'') {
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
      Final(c);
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

// Numbers and separators of a sequence are taken in one loop, with the final that ends
// them: art files are full of them. The loop starts in the state the machine is in (one of
// the parameter states) and leaves it in the state it reached when something else comes
// (a quote, an ESC, the end of the text); the machine takes the bytes from there. Past the
// tenth parameter, every one is read into the tenth; a number stays at 2^31-1.
[[gnu::always_inline]] inline const uint8_t* ContinueSequence(const uint8_t* p, const uint8_t* end) {
  uint16_t count = param_count;
  State reached = state;
  uint8_t final = 0;
  while (p < end) {
    uint8_t c = *p;
    if (IsDigit(c)) {
      // The rest of a number at once.
      int64_t v = reached == State::kInNumber ? params[count - 1] : 0;
      do {
        v = std::min<int64_t>(v * 10 + (*p - '0'), kParamMax);
      } while (++p < end && IsDigit(*p));
      params[count - 1] = static_cast<int32_t>(v);
      reached = State::kInNumber;
      if (p == end) break;
      c = *p;
    }
    if (c == ';') {
      if (count < kMaxParams) ++count;
      reached = State::kAfterSeparator;
      ++p;
    } else if (reached == State::kParamStart && (c == '=' || c == '?')) {
      reached = State::kAfterSeparator;  // a private-mode marker, not kept
      ++p;
    } else if (c == '"' || c == '\'' || c == kEsc) {
      break;
    } else {
      final = c;
      break;
    }
  }
  param_count = count;
  state = reached;
  if (final == 0) return p;
  Final(final);
  return p + 1;
}

// ESC "[" and what follows it, as far as the loop above takes it.
[[gnu::always_inline]] inline const uint8_t* TakeSequence(const uint8_t* at, const uint8_t* end) {
  StartSequence();
  return ContinueSequence(at + 2, end);
}

bool InParameters(State s) { return s == State::kParamStart || s == State::kAfterSeparator || s == State::kInNumber; }

#if defined(__x86_64__)
#define BRINDLE_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,bmi,bmi2")))

// The wide loop takes the text as art files hold it: glyph runs of up to 32 put down in one
// masked store, line ends inside the window, and between them sequences of at most
// kWideParams parameters of at most three digits whose command is a colour, a cursor move,
// a saved or restored position or a clear to the end of the line. The cursor, attribute and
// saved position stay in registers from one to the next, and the machine's state is not
// touched. The rest (a scroll, other commands, strings, the end of the text) is the
// machine's.
constexpr size_t kWideParams = 4;
constexpr size_t kWideRun = 32;  // glyphs put down at once
// What one step may read: a run, then ESC "[", four parameters of three digits with their
// separators and the final (sixteen bytes), and a little room.
constexpr size_t kWideLook = kWideRun + 2 + 16 + 3;
// A clear's three stores of kWideRun cells may start in a row's last column.
static_assert(platform::TextScreen::kSpillCells >= 3 * kWideRun - 1);

// The finals the wide loop carries out itself, as bits.
constexpr std::array<uint64_t, 2> WideFinals() {
  std::array<uint64_t, 2> bits{};
  for (const char c : std::string_view("mABCDHfsuK")) bits[static_cast<uint8_t>(c) / 64] |= uint64_t{1} << (c % 64);
  return bits;
}
constexpr std::array<uint64_t, 2> kWideFinals = WideFinals();

// The interpreter's and the screen's state that the loop keeps in registers.
struct Pen {
  int x, y;
  uint8_t attribute;
  bool reverse;
  int saved_x, saved_y;
};

// A sequence's parameters and its final.
struct Parsed {
  std::array<int32_t, kWideParams> p{};
  // Each parameter's step of "m"; past the count, the one that changes nothing.
  std::array<uint8_t, kWideParams> steps = {kRenditionCodes, kRenditionCodes, kRenditionCodes, kRenditionCodes};
  size_t count = 0;
  uint8_t final = 0;
};

// ESC "[" at `at` and what follows, when it is a sequence the wide loop takes: its
// parameters read, and the byte after it; null when not. No more than the sixteen bytes
// after ESC "[" are read, since a number ends after three digits.
BRINDLE_WIDE inline const uint8_t* ParseWide(const uint8_t* at, Parsed& parsed) {
  const uint8_t* p = at + 2;
  for (;;) {
    int32_t value = 0;
    int digits = 0;
    while (IsDigit(*p)) {
      value = value * 10 + (*p++ - '0');
      if (++digits > 3) return nullptr;
    }
    parsed.steps[parsed.count] = static_cast<uint8_t>(std::min<int32_t>(value, kRenditionCodes));
    parsed.p[parsed.count++] = value;
    if (*p != ';') break;
    if (parsed.count == kWideParams) return nullptr;
    ++p;
  }
  const uint8_t final = *p;
  if (final >= 128 || ((kWideFinals[final / 64] >> (final % 64)) & 1) == 0) return nullptr;
  parsed.final = final;
  return p + 1;
}

bool IsStop(uint8_t c) { return (c >= 7 && c <= 10) || c == 13 || c == kEsc; }

// The glyphs at `at` up to the first the machine acts on (bell, backspace, tab, line feed,
// carriage return, ESC), at most kWideRun and none in the row's last column, which wraps:
// put down at the pen, which moves past them. How many.
BRINDLE_WIDE inline size_t WideRun(const uint8_t* at, platform::Cell* row, int width, Pen& pen) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  // 7 to 10 as one range, then 13 and ESC.
  const uint32_t stops = _mm256_cmple_epu8_mask(_mm256_sub_epi8(v, _mm256_set1_epi8(7)), _mm256_set1_epi8(3)) |
                         _mm256_cmpeq_epi8_mask(v, _mm256_set1_epi8(13)) |
                         _mm256_cmpeq_epi8_mask(v, _mm256_set1_epi8(static_cast<char>(kEsc)));
  const size_t n = std::min<size_t>(_tzcnt_u64(uint64_t{stops} | (uint64_t{1} << kWideRun)),
                                    static_cast<size_t>(width - pen.x));
  static_assert(sizeof(platform::Cell) == 2);
  const __m512i cells = _mm512_or_si512(_mm512_cvtepu8_epi16(v), _mm512_set1_epi16(static_cast<short>(pen.attribute << 8)));
  _mm512_mask_storeu_epi16(row + pen.x - 1, _bzhi_u32(~0u, static_cast<uint32_t>(n)), cells);
  pen.x += static_cast<int>(n);
  return n;
}

// Blanks in the current attribute from the pen to the row's window edge: three masked
// stores whatever the count, which is up to 80.
BRINDLE_WIDE inline void WideClearToEnd(platform::Cell* row, int width, const Pen& pen) {
  const auto count = static_cast<uint32_t>(width - pen.x + 1);
  const __m512i blanks = _mm512_set1_epi16(static_cast<short>(' ' | (pen.attribute << 8)));
  platform::Cell* const from = row + pen.x - 1;
  // bzhi takes the count's low byte: 32 and more leave every bit.
  for (uint32_t part = 0; part < 3; ++part) {
    const uint32_t left = static_cast<uint32_t>(std::max(static_cast<int>(count) - static_cast<int>(32 * part), 0));
    _mm512_mask_storeu_epi16(from + 32 * part, _bzhi_u32(~0u, left), blanks);
  }
}

// The command of a sequence the wide loop takes, on the pen.
BRINDLE_WIDE inline void WideCommand(const Parsed& s, platform::Cell* row, int width, int height, Pen& pen) {
  const int32_t p1 = s.p[0];
  const int n = p1 == 0 ? 1 : p1;
  switch (s.final) {
    case 'm':
      // All four steps: those past the count change nothing.
      pen.attribute = Rendered(pen.attribute, pen.reverse, kWideParams, [&s](size_t i) -> const RenditionStep& {
        return kRenditionSteps[s.steps[i]];
      });
      break;
    case 'A': pen.y = std::max(pen.y - n, 1); break;
    case 'B': pen.y = std::min(pen.y + n, height); break;
    case 'C': pen.x = std::min(pen.x + n, width); break;
    case 'D': pen.x = std::max(pen.x - n, 1); break;
    case 'H':
    case 'f': {
      const int x = s.p[1] != 0 ? s.p[1] : 1;
      if (x <= width && n <= height) {
        pen.x = x;
        pen.y = n;
      }
      break;
    }
    case 's':
      pen.saved_x = pen.x;
      pen.saved_y = pen.y;
      break;
    case 'u':
      if (pen.saved_x >= 1 && pen.saved_x <= width && pen.saved_y >= 1 && pen.saved_y <= height) {
        pen.x = pen.saved_x;
        pen.y = pen.saved_y;
      }
      break;
    case 'K':
      if (p1 == 0) WideClearToEnd(row, width, pen);
      break;
    default:
      break;
  }
}

// Glyph runs and the sequences between them, for as long as each step is one the wide loop
// takes and kWideLook bytes are left; the pen is the screen's and the interpreter's state
// from the start to the end. Where it stopped.
BRINDLE_WIDE const uint8_t* WideSteps(const uint8_t* at, const uint8_t* end, platform::TextScreen& screen) {
  const platform::Window& window = screen.GetWindow();
  const int width = window.Width(), height = window.Height();
  Pen pen{screen.WhereX(), screen.WhereY(), screen.Attribute(), reverse, saved_x, saved_y};
  platform::Cell* row = screen.WindowRow(pen.y);
  while (static_cast<size_t>(end - at) >= kWideLook) {
    at += WideRun(at, row, width, pen);
    if (at[0] != kEsc || at[1] != '[') {
      // More glyphs than one store takes.
      if (pen.x < width && !IsStop(at[0])) continue;
      // A line end, or a glyph in the row's last column, that moves to the next row
      // inside the window; a scroll is the screen's own.
      if (pen.y == height) break;
      if (at[0] == '\r' && at[1] == '\n') {
        at += 2;
        pen.x = 1;
      } else if (pen.x == width && !IsStop(at[0])) {
        row[pen.x - 1] = platform::Cell{at[0], pen.attribute};
        ++at;
        pen.x = 1;
      } else {
        break;
      }
      ++pen.y;
      row = screen.WindowRow(pen.y);
      continue;
    }
    Parsed parsed;
    const uint8_t* const next = ParseWide(at, parsed);
    if (next == nullptr) break;
    WideCommand(parsed, row, width, height, pen);
    at = next;
    row = screen.WindowRow(pen.y);
  }
  screen.PlaceCursor(pen.x, pen.y);
  screen.SetAttribute(pen.attribute);
  reverse = pen.reverse;
  saved_x = static_cast<uint16_t>(pen.saved_x);
  saved_y = static_cast<uint16_t>(pen.saved_y);
  return at;
}

// Known at the first use, not at start-up: that may come before the processor is known.
bool HasWideSteps() {
  static const bool has = (__builtin_cpu_init(), true) && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi") &&
                          __builtin_cpu_supports("bmi2");
  return has;
}
#endif

// Text far from its end, while the interpreter is in text with the console's own control
// codes: the wide loop where the processor has it. Where it stopped; the machine takes the
// step there.
const uint8_t* FastText(const uint8_t* at, const uint8_t* const end) {
#if defined(__x86_64__)
  if (HasWideSteps() && static_cast<size_t>(end - at) >= kWideLook && AnsiControlHook == AnsiControl) {
    return WideSteps(at, end, platform::Screen());
  }
#else
  (void)end;
#endif
  return at;
}

}  // namespace

void AnsiDisplay(std::string_view text) {
  // What was handed to the second thread comes first.
  platform::PayScreenWork();
  const auto* at = reinterpret_cast<const uint8_t*>(text.data());
  const auto* const end = at + text.size();
  while (at < end) {
    if (state == State::kText) {
      // At every step in text, also after a sequence that the end of the last text cut, as
      // every piece of a long file may start with the rest of one.
      if (const uint8_t* const next = FastText(at, end); next != at) {
        at = next;
        continue;
      }
      if (*at == kEsc && at + 1 < end && at[1] == '[') {
        at = TakeSequence(at, end);
        continue;
      }
      // Looked up for every run: a hook may put another hook in place.
      if (AnsiControlHook == AnsiControl) {
        // AnsiControl writes every byte but bell, backspace, tab and ESC as the console's
        // writer does: the screen takes them up to the next of those.
        const size_t taken = platform::Screen().WriteUpToControl(
            std::string_view(reinterpret_cast<const char*>(at), static_cast<size_t>(end - at)));
        if (taken != 0) {
          at += taken;
          continue;
        }
      } else {
        const uint8_t* run = at;
        while (run < end && *run >= 33) ++run;
        if (run != at) {
          platform::Screen().Write(std::string_view(reinterpret_cast<const char*>(at), static_cast<size_t>(run - at)));
          at = run;
          continue;
        }
      }
    } else if (InParameters(state)) {
      // The rest of a sequence that the end of the last text cut; a quote or an ESC is
      // left to the machine.
      const uint8_t* const next = ContinueSequence(at, end);
      if (next != at) {
        at = next;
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
  platform::PayScreenWork();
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
