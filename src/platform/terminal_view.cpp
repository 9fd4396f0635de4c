#include "platform/terminal_view.h"

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/link_endpoint.h"
#include "platform/local_console.h"
#include "platform/terminal_restore.h"

namespace platform::terminal_view {
namespace {

constexpr long kDrawIntervalNs = 40'000'000;
// DrawIfDue looks at the clock only every so many calls.
constexpr unsigned kCallsPerClockRead = 32;

// PC colour order (blue 1, red 4) to the library's (red 1, blue 4).
constexpr std::array<int, 8> kHostColour = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Colours { kNone, kEight, kSixteen };

struct State {
  SCREEN* screen = nullptr;
  int fd = STDOUT_FILENO;  // the terminal drawn on
  FILE* output = nullptr;  // stdout, or a console's terminal
  FILE* input = nullptr;   // stdin when it is this terminal, else /dev/null; a console's
  bool console = false;    // the terminal came from a console command
  unsigned serial = 0;
  bool suspended = false;
  bool reads_keys = false;
  bool stderr_shared = false;  // notices would land on the drawn screen
  termios found_modes{};
  std::string found_locale;
  Colours colours = Colours::kNone;
  int pair_count = 0;
  std::array<wchar_t, 256> glyphs{};
  // What was drawn last.
  bool full_redraw = true;
  uint64_t generation = 0;
  uint64_t bells = 0;
  int rows = 0, columns = 0, screen_columns = 0;
  int visibility = -1;
  unsigned calls = 0;
  timespec last_draw{};
};
State state;
bool exit_hook_set = false;

bool SameOpenFile(const struct stat& a, const struct stat& b) {
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

bool SameTerminal(int fd_a, int fd_b) {
  struct stat a {}, b {};
  if (fstat(fd_a, &a) != 0 || fstat(fd_b, &b) != 0) return false;
  return SameOpenFile(a, b);
}

// Whether a FOSSIL setting names what fd is.
bool SettingNames(std::string_view setting, const struct stat& target) {
  if (setting.empty() || setting.starts_with("listen:")) return false;
  struct stat named {};
  if (setting.starts_with("fd:")) {
    std::string number(setting.substr(3, setting.find(':', 3) - 3));
    char* end = nullptr;
    long fd = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || fd < 0 || fd > 65535) return false;
    if (fstat(static_cast<int>(fd), &named) != 0) return false;
  } else if (stat(std::string(setting).c_str(), &named) != 0) {
    return false;
  }
  return SameOpenFile(named, target);
}

// Padding marks ("$<5>") are for tputs; the signal handler writes the bytes as they are.
std::string Capability(const char* name, const char* fallback) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return fallback;
  std::string bytes;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    bytes += *p;
  }
  return bytes;
}

void UseUtf8Locale() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  state.found_locale = current != nullptr ? current : "C";
  std::setlocale(LC_CTYPE, "");
  // Without a UTF-8 locale the library cannot write the glyphs; the terminals a sysop
  // uses today take UTF-8 even when the shell's locale says otherwise.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void PrepareGlyphs() {
  for (unsigned b = 0; b < 256; ++b) {
    auto glyph = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)));
    // A glyph the locale would draw wider or not at all would shift the rest of its row.
    if (wcwidth(glyph) != 1) glyph = b >= 0x20 && b < 0x7F ? static_cast<wchar_t>(b) : L'?';
    state.glyphs[b] = glyph;
  }
}

int PairIndex(int foreground, int background) {
  // Pair 0 is fixed by assume_default_colors; the rotation makes it light grey on black.
  int index = foreground * 8 + background;
  return (index - (7 * 8 + 0) + state.pair_count) % state.pair_count;
}

void PrepareColours() {
  state.colours = Colours::kNone;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    state.colours = Colours::kSixteen;
    state.pair_count = 128;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    state.colours = Colours::kEight;
    state.pair_count = 64;
  } else {
    return;
  }
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  int foregrounds = state.pair_count / 8;
  for (int fg = 0; fg < foregrounds; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      int pair = PairIndex(fg, bg);
      if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    }
  }
}

void SetLeaveSequence() {
  std::string leave = Capability("sgr0", "\x1b[0m") + Capability("cnorm", "\x1b[?25h") +
                      Capability("rmkx", "") + Capability("rmcup", "\x1b[?1049l");
  terminal_restore::SetLeaveSequence(state.fd, leave);
}

// Sysop notices: at once where they cannot disturb the screen, else after the view ends.
class HeldNotices final : public NoticeSink {
 public:
  void Line(std::string_view line) override {
    std::string text(line);
    text += '\n';
    terminal_restore::HoldText(text);
    if (!state.stderr_shared) terminal_restore::WriteHeldText();
  }
};
HeldNotices held_notices;

long NanosecondsSince(const timespec& then, const timespec& now) {
  return (now.tv_sec - then.tv_sec) * 1'000'000'000L + (now.tv_nsec - then.tv_nsec);
}

void FollowTerminalSize() {
  winsize size {};
  if (ioctl(state.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resize_term(size.ws_row, size.ws_col);
  }
  if (LINES != state.rows || COLS != state.columns) state.full_redraw = true;
}

void DrawCells(const TextScreen& screen) {
  int rows = std::min(LINES, TextScreen::kRows);
  int columns = std::min(COLS, screen.Columns());
  std::array<cchar_t, TextScreen::kMaxColumns> line{};
  bool sixteen = state.colours == Colours::kSixteen;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      Cell cell = screen.CellAt(x + 1, y + 1);
      HostStyle style = StyleOf(cell.attribute, sixteen);
      attr_t attributes = A_NORMAL;
      if (style.bold) attributes |= A_BOLD;
      if (style.blink) attributes |= A_BLINK;
      short pair = 0;
      if (state.colours == Colours::kNone) {
        if ((cell.attribute & 0x70) != 0) attributes |= A_REVERSE;
      } else {
        pair = static_cast<short>(PairIndex(style.foreground, style.background));
      }
      wchar_t text[2] = {state.glyphs[cell.character], L'\0'};
      setcchar(&line[static_cast<size_t>(x)], text, attributes, pair, nullptr);
    }
    mvwadd_wchnstr(stdscr, y, 0, line.data(), columns);
  }
}

// A terminal smaller than the screen shows only part of it: its last row says so until it
// is large enough.
void NoteSmallTerminal(const TextScreen& screen) {
  if (LINES >= TextScreen::kRows && COLS >= screen.Columns()) return;
  std::string note = " Terminal " + std::to_string(COLS) + "x" + std::to_string(LINES) + " is smaller than " +
                     std::to_string(screen.Columns()) + "x" + std::to_string(TextScreen::kRows) +
                     ": enlarge it to see the whole screen ";
  wattr_set(stdscr, A_REVERSE, 0, nullptr);
  mvwaddnstr(stdscr, LINES - 1, 0, note.c_str(), COLS);
  wclrtoeol(stdscr);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
}

void PlaceCursor(const TextScreen& screen) {
  const Window& window = screen.GetWindow();
  int row = window.top + screen.WhereY() - 2;
  int column = window.left + screen.WhereX() - 2;
  bool visible_place = row >= 0 && row < LINES && column >= 0 && column < COLS;
  int visibility = visible_place ? CursorVisibility(screen.GetCursorShape()) : 0;
  if (visibility != state.visibility) {
    // A terminal without a very visible cursor shows the normal one.
    if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    state.visibility = visibility;
  }
  if (visible_place) wmove(stdscr, row, column);
}

}  // namespace

HostStyle StyleOf(uint8_t attribute, bool sixteen_colours) {
  HostStyle style;
  int foreground = attribute & 0x0F;
  style.foreground = kHostColour[static_cast<size_t>(foreground & 7)];
  style.background = kHostColour[static_cast<size_t>((attribute >> 4) & 7)];
  style.blink = (attribute & 0x80) != 0;
  if (foreground >= 8) {
    if (sixteen_colours) {
      style.foreground += 8;
    } else {
      style.bold = true;
    }
  }
  return style;
}

int CursorVisibility(CursorShape shape) {
  if (shape.Hidden()) return 0;
  return shape.start <= 1 ? 2 : 1;
}

bool IsCallersLink(int fd) {
  struct stat target {};
  if (fstat(fd, &target) != 0) return false;
  for (int com = 1; com <= kLastComPort; ++com) {
    if (SettingNames(LinkSettingText(com), target)) return true;
  }
  return false;
}

bool InBackgroundOf(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground >= 0 && foreground != getpgrp();
}

namespace {

// The library on state.fd, with the view's modes and colours; the drawing is the caller's.
bool TakeTerminal(const char* terminal_type) {
  terminal_restore::Install();
  terminal_restore::KeepModes(terminal_restore::Holder::kView, state.fd, state.found_modes);
  UseUtf8Locale();
  state.screen = newterm(terminal_type, state.output, state.input);
  if (state.screen == nullptr) {
    terminal_restore::ForgetModes(terminal_restore::Holder::kView);
    std::setlocale(LC_CTYPE, state.found_locale.c_str());
    return false;
  }
  set_escdelay(25);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // No meta(): it would send smm, which switches xterm's Alt to setting the eighth bit
  // (arriving as a UTF-8 letter) and is never undone; on an 8-bit line high bytes pass anyway.
  // The whole screen is drawn even while keys are waiting.
  typeahead(-1);
  PrepareColours();
  PrepareGlyphs();
  SetLeaveSequence();
  state.suspended = false;
  state.full_redraw = true;
  state.visibility = -1;
  ++state.serial;
  UseNoticeSink(&held_notices);
  if (!exit_hook_set) {
    exit_hook_set = true;
    std::atexit(Stop);
  }
  return true;
}

}  // namespace

void Start() {
  if (state.screen != nullptr) return;
  if (!isatty(STDOUT_FILENO) || IsCallersLink(STDOUT_FILENO) || InBackgroundOf(STDOUT_FILENO)) return;
  if (tcgetattr(STDOUT_FILENO, &state.found_modes) != 0) return;

  bool stdin_is_this_terminal = isatty(STDIN_FILENO) && !IsCallersLink(STDIN_FILENO) &&
                                SameTerminal(STDIN_FILENO, STDOUT_FILENO);
  state.input = stdin_is_this_terminal ? stdin : std::fopen("/dev/null", "r");
  if (state.input == nullptr) return;

  state.fd = STDOUT_FILENO;
  state.output = stdout;
  state.console = false;
  if (!TakeTerminal(nullptr)) {  // no usable terminal description: headless after all
    if (state.input != stdin) std::fclose(state.input);
    state.input = nullptr;
    return;
  }
  state.reads_keys = stdin_is_this_terminal;
  state.stderr_shared = isatty(STDERR_FILENO) && SameTerminal(STDERR_FILENO, STDOUT_FILENO);
  DrawNow();
}

bool Attach(int fd, const char* terminal_type) {
  if (state.screen != nullptr || !isatty(fd) || tcgetattr(fd, &state.found_modes) != 0) return false;
  int input_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  state.output = input_fd >= 0 ? fdopen(fd, "w") : nullptr;
  state.input = state.output != nullptr ? fdopen(input_fd, "r") : nullptr;
  if (state.input == nullptr) {
    if (state.output != nullptr) std::fclose(state.output);
    else close(fd);
    if (input_fd >= 0) close(input_fd);
    state.output = nullptr;
    return false;
  }
  state.fd = fd;
  state.console = true;
  if (!TakeTerminal(terminal_type)) {
    std::fclose(state.input);
    std::fclose(state.output);
    state.input = state.output = nullptr;
    state.console = false;
    state.fd = STDOUT_FILENO;
    return false;
  }
  state.reads_keys = true;
  state.stderr_shared = false;
  DrawNow();
  return true;
}

bool Active() { return state.screen != nullptr; }

void DrawNow() {
  if (state.screen == nullptr || state.suspended) return;
  const TextScreen& screen = Screen();
  FollowTerminalSize();
  if (screen.Columns() != state.screen_columns) state.full_redraw = true;
  bool bell = screen.Bells() > state.bells;
  if (!state.full_redraw && screen.Generation() == state.generation &&
      screen.Bells() == state.bells) {
    return;
  }
  if (state.full_redraw) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  DrawCells(screen);
  NoteSmallTerminal(screen);
  PlaceCursor(screen);
  wnoutrefresh(stdscr);
  doupdate();
  if (bell) beep();
  state.full_redraw = false;
  state.generation = screen.Generation();
  state.bells = screen.Bells();
  state.rows = LINES;
  state.columns = COLS;
  state.screen_columns = screen.Columns();
  clock_gettime(CLOCK_MONOTONIC, &state.last_draw);
}

void DrawIfDue() {
  if (state.screen == nullptr) return;
  if (++state.calls < kCallsPerClockRead) return;
  state.calls = 0;
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (NanosecondsSince(state.last_draw, now) >= kDrawIntervalNs) DrawNow();
}

void Stop() {
  if (state.screen == nullptr) return;
  // What the door wrote just before its end (a lockout, the inactivity hang-up) is seen.
  DrawNow();
  if (!isendwin()) endwin();
  delscreen(state.screen);
  state.screen = nullptr;
  terminal_restore::SetLeaveSequence(state.fd, "");
  tcsetattr(state.fd, TCSADRAIN, &state.found_modes);
  terminal_restore::ForgetModes(terminal_restore::Holder::kView);
  if (state.input != stdin) std::fclose(state.input);
  if (state.output != stdout) std::fclose(state.output);
  state.input = state.output = nullptr;
  state.console = false;
  state.fd = STDOUT_FILENO;
  state.reads_keys = false;
  state.suspended = false;
  std::setlocale(LC_CTYPE, state.found_locale.c_str());
  UseNoticeSink(nullptr);
  terminal_restore::WriteHeldText();
}

void Suspend() {
  if (state.screen == nullptr || state.suspended) return;
  def_prog_mode();
  endwin();
  // The terminal is in its normal state now; leaving full-screen mode again would only
  // move the child's cursor.
  terminal_restore::SetLeaveSequence(state.fd, "");
  state.suspended = true;
}

void ClearSuspended() {
  if (state.screen == nullptr || !state.suspended) return;
  std::string clear = Capability("clear", "\x1b[H\x1b[2J");
  if (::write(STDOUT_FILENO, clear.data(), clear.size()) < 0) {
    // Nothing to do: the child starts all the same.
  }
}

void Resume() {
  if (state.screen == nullptr || !state.suspended) return;
  reset_prog_mode();
  SetLeaveSequence();
  state.suspended = false;
  state.full_redraw = true;
  state.visibility = -1;
  DrawNow();
}

bool OnConsole() { return state.screen != nullptr && state.console; }
int Descriptor() { return state.screen != nullptr ? state.fd : -1; }
int KeyDescriptor() { return ReadsKeys() ? fileno(state.input) : -1; }
unsigned Serial() { return state.serial; }

bool ReadsKeys() { return state.screen != nullptr && state.reads_keys && !state.suspended; }

int ReadKeyCode() {
  if (!ReadsKeys()) return -1;
  int code = wgetch(stdscr);
  return code == ERR ? -1 : code;
}

int NamedKeyCode(const char* name) {
  if (state.screen == nullptr) return 0;
  const char* sequence = tigetstr(name);
  if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) return 0;
  int code = key_defined(sequence);
  return code > 0 ? code : 0;
}

}  // namespace platform::terminal_view
