#include "editor/field_editor.h"

#include <algorithm>
#include <array>
#include <utility>

#include "door/ways_out.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/multitasker.h"
#include "platform/pc_codes.h"

namespace editor {

uint8_t EditCaseMode = kCaseAsTyped;
bool EditInsertMode = true;
uint8_t EditFillChar = 176;
bool EditExitOnKey = false;
uint8_t EditLastKey = 0;

namespace {

using platform::key::kBackspace, platform::key::kEnter, platform::key::kEsc, platform::key::kDel;

// The exit keys by scan code, and the number each leaves in EditLastKey.
constexpr std::array<std::pair<uint8_t, uint8_t>, 18> kExitKeys = {{
    {platform::scan::kF1, 1}, {platform::scan::kF2, 2}, {platform::scan::kF3, 3},
    {platform::scan::kF4, 4}, {platform::scan::kF5, 5}, {platform::scan::kF6, 6},
    {platform::scan::kF7, 7}, {platform::scan::kF8, 8}, {platform::scan::kF9, 9},
    {platform::scan::kF10, 10}, {platform::scan::kUp, 11}, {platform::scan::kDown, 12},
    {platform::scan::kPgUp, 13}, {platform::scan::kPgDn, 14}, {platform::scan::kCtrlPgUp, 15},
    {platform::scan::kCtrlPgDn, 16}, {platform::scan::kCtrlHome, 17}, {platform::scan::kCtrlEnd, 18},
}};

uint8_t ExitKeyNumber(uint8_t scan_code) {
  for (auto [code, number] : kExitKeys) {
    if (code == scan_code) return number;
  }
  return 0;
}

// The character at a 1-based position; past the text it is no space, so the word walks
// stop at the text's ends.
uint8_t CharAt(std::string_view text, int pos) {
  if (pos < 1 || pos > static_cast<int>(text.size())) return 0;
  return static_cast<uint8_t>(text[static_cast<size_t>(pos - 1)]);
}

std::string ApplyCaseMode(std::string_view text) {
  switch (EditCaseMode) {
    case kCaseUpper: return UpperText(text);
    case kCaseLower: return LowerText(text);
    case kCaseProper: return ProperText(text);
    default: return std::string(text);
  }
}

// The local keyboard alone: no hot keys and no watches. With no key waiting the editor
// sleeps until one comes, in the door's one sleep for a key without the caller's line. The
// BBS's hang-up and end signals are acted on as at every other wait: they end the visit. A
// keyboard that can give no key any more (its terminal hung up) is Esc: the field is left
// as it was.
uint8_t WaitKey() {
  platform::Keyboard& keys = platform::Keys();
  while (!keys.KeyPressed()) {
    door::ActOnSignals();
    if (keys.Silent()) return kEsc;
    platform::SleepUntilKey(false);
  }
  return keys.ReadKey();
}

// The field's cells are put directly, so that a field ending in the window's last column
// neither wraps nor scrolls it.
void DrawField(const std::string& text, int x, int y, int len) {
  platform::TextScreen& screen = platform::Screen();
  const platform::Window& window = screen.GetWindow();
  uint8_t attribute = screen.Attribute();
  for (int i = 0; i < len; ++i) {
    uint8_t character = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[static_cast<size_t>(i)])
                                                          : EditFillChar;
    screen.PutCell(window.left + x + i - 1, window.top + y - 1, platform::Cell{character, attribute});
  }
}

}  // namespace

void EditStart() {
  EditCaseMode = kCaseAsTyped;
  EditInsertMode = true;
  EditFillChar = 176;
  EditExitOnKey = false;
  EditLastKey = 0;
}

std::string UpperText(std::string_view text) { return platform::UpperAZ(text); }

std::string LowerText(std::string_view text) { return platform::LowerAZ(text); }

std::string ProperText(std::string_view text) {
  std::string result(text);
  if (!result.empty()) result[0] = platform::UpperAZ(result[0]);
  for (size_t i = 1; i < result.size(); ++i) {
    char& c = result[i];
    if (result[i - 1] == ' ') {
      c = platform::UpperAZ(c);
    } else {
      c = platform::LowerAZ(c);
    }
  }
  return result;
}

uint8_t WordRight(std::string_view text, uint8_t pos) {
  int n = static_cast<int>(text.size());
  int p = pos;
  if (p + 1 < n) {
    while (p < n && CharAt(text, p) != ' ') ++p;
  }
  if (p < n) ++p;
  return static_cast<uint8_t>(p);
}

uint8_t WordLeft(std::string_view text, uint8_t pos) {
  int p = pos;
  if (p <= 1) return pos;
  --p;
  if (CharAt(text, p) == ' ' && p > 1) --p;
  while (p > 1 && CharAt(text, p) != ' ') --p;
  // Stopped on the space before the word, not at the start of the text.
  if (p > 1) ++p;
  return static_cast<uint8_t>(p);
}

void SetCursorShape(uint8_t kind) {
  switch (kind) {
    case kCursorUnderline: platform::Screen().SetCursorShape({6, 7}); break;
    case kCursorBlock: platform::Screen().SetCursorShape({0, 7}); break;
    default: break;
  }
}

std::string EditField(std::string_view initial, uint8_t x, uint8_t y, uint8_t len, uint8_t start_pos,
                      uint8_t fore, uint8_t back) {
  std::string text(initial);
  std::string result;
  bool done = false;

  // A start past the text goes to the first cell; one past the field, to its last.
  int pos = start_pos;
  if (start_pos > initial.size() + 1) {
    pos = 1;
  } else if (start_pos > len) {
    pos = start_pos - 1;
  }
  if (pos < 1) pos = 1;

  text = ApplyCaseMode(text);
  if (text.size() > len) text.resize(len);

  platform::TextScreen& screen = platform::Screen();
  screen.SetForeground(fore);
  screen.SetBackground(back);
  DrawField(text, x, y, len);
  SetCursorShape(EditInsertMode ? kCursorUnderline : kCursorBlock);

  while (!done) {
    text = ApplyCaseMode(text);
    DrawField(text, x, y, len);
    screen.GotoXY(x + pos - 1, y);

    uint8_t key = WaitKey();
    if (key == 0) {
      uint8_t scan_code = WaitKey();
      int end = static_cast<int>(text.size()) + 1;
      switch (scan_code) {
        case platform::scan::kLeft:
          if (pos > 1) --pos;
          break;
        case platform::scan::kRight:
          if (pos < end) ++pos;
          break;
        case platform::scan::kHome: pos = 1; break;
        case platform::scan::kEnd: pos = end; break;
        case platform::scan::kDel:
          if (pos < end) text.erase(static_cast<size_t>(pos - 1), 1);
          break;
        case platform::scan::kIns:
          EditInsertMode = !EditInsertMode;
          SetCursorShape(EditInsertMode ? kCursorUnderline : kCursorBlock);
          break;
        case platform::scan::kCtrlLeft: pos = WordLeft(text, static_cast<uint8_t>(pos)); break;
        case platform::scan::kCtrlRight: pos = WordRight(text, static_cast<uint8_t>(pos)); break;
        default:
          if (uint8_t number = ExitKeyNumber(scan_code); number != 0) {
            EditLastKey = number;
            result = text;
            if (EditExitOnKey) done = true;
          }
          break;
      }
      continue;
    }

    // DEL is the Backspace key of most terminals; nobody means the glyph by it.
    if (key == kBackspace || key == kDel) {
      if (pos > 1) {
        if (pos - 1 <= static_cast<int>(text.size())) text.erase(static_cast<size_t>(pos - 2), 1);
        --pos;
      }
    } else if (key >= 0x20) {
      bool taken = pos <= len && (EditCaseMode != kCaseDigits || (key >= '0' && key <= '9'));
      if (taken) {
        char c = static_cast<char>(key);
        size_t at = static_cast<size_t>(pos - 1);
        if (EditInsertMode) {
          text.insert(std::min(at, text.size()), 1, c);
        } else if (at < text.size()) {
          text[at] = c;
        } else {
          text.push_back(c);
        }
        if (text.size() > len) text.resize(len);
        ++pos;
      }
    } else if (key == kEnter) {
      result = text;
      done = true;
    } else if (key == kEsc) {
      result = std::string(initial);
      done = true;
    }
  }

  // The shape outlives the field: one left in overwrite mode leaves the block cursor.
  SetCursorShape(EditInsertMode ? kCursorUnderline : kCursorBlock);
  return result;
}

}  // namespace editor
