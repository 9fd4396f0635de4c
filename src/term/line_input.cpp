/*
 * Edits one line of input key by key, with an echo to both sides. Each key comes from a polling
 * loop that also runs the time watch, and then passes in a fixed order through backspace, case
 * folding, the layout table and the filters before it reaches the text. The string is held in
 * screen order, so a right-to-left line grows at its front while its cursor walks left.
 */
#include "term/line_input.h"

#include <array>
#include <utility>

#include "platform/pc_codes.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/time_watch.h"

namespace term {
namespace {

using platform::key::kBackspace, platform::key::kTab, platform::key::kEnter, platform::key::kDel;

// The Hebrew keyboard: the key taken in upper case, the letter in code page 862.
constexpr std::array<std::pair<uint8_t, uint8_t>, 32> kHebrewLayout = {{
    {'T', 0x80}, {'C', 0x81}, {'D', 0x82}, {'S', 0x83}, {'V', 0x84}, {'U', 0x85}, {'Z', 0x86}, {'J', 0x87},
    {'Y', 0x88}, {'H', 0x89}, {'L', 0x8A}, {'F', 0x8B}, {'K', 0x8C}, {'O', 0x8D}, {'N', 0x8E}, {'I', 0x8F},
    {'B', 0x90}, {'X', 0x91}, {'G', 0x92}, {';', 0x93}, {'P', 0x94}, {'.', 0x95}, {'M', 0x96}, {'E', 0x97},
    {'R', 0x98}, {'A', 0x99}, {',', 0x9A}, {'\'', ','}, {'/', '.'}, {'Q', '/'}, {'W', '\''}, {'`', ';'},
}};


uint8_t HebrewKey(uint8_t key) {
  for (auto [typed, letter] : kHebrewLayout) {
    if (typed == platform::UpperAZ(key)) return letter;
  }
  return key;
}

uint8_t NextKey() {
  for (;;) {
    if (!CheckTime()) continue;
    uint8_t key = DoorReadKey();
    if (key != kNoKey && key != 0) return key;
  }
}

void MoveCursorBy(int columns) {
  DoorGotoXY(static_cast<uint8_t>(DoorWhereX() + columns), DoorWhereY());
}

}  // namespace

void InputLine(std::string& text, uint8_t max_length, bool hebrew, bool capitalise, bool digits_only) {
  text.clear();
  const bool right_to_left = hebrew;
  bool hebrew_layout = hebrew;
  bool capital_next = capitalise;
  for (uint8_t key = NextKey(); key != kEnter; key = NextKey()) {
    // Most terminals send DEL for their Backspace key; nobody means the glyph by it.
    if (key == kDel) key = kBackspace;
    if (key == kBackspace && !text.empty()) {
      if (right_to_left) {
        text.erase(0, 1);
        MoveCursorBy(+1);
        DoorWrite(" ");
        MoveCursorBy(-1);
      } else {
        text.pop_back();
        capital_next = capitalise && (text.empty() || text.back() == ' ');
        DoorWrite("\x08 \x08");
      }
    }
    // Folded first, so that capitals come from capital_next alone; HebrewKey matches its letters
    // in either case.
    if (capitalise) key = platform::LowerAZ(key);
    if (hebrew_layout) key = HebrewKey(key);
    if (key == kTab) hebrew_layout = !hebrew_layout;
    if (digits_only && (key < '0' || key > '9')) continue;
    // 154 is 0x9A, the highest letter code in the Hebrew table. Backspace has done its work above
    // and is dropped here, as Tab is for being below 32.
    if (text.size() >= max_length || key == kBackspace || key < 32 || key > 154) continue;
    if (right_to_left) {
      text.insert(text.begin(), static_cast<char>(key));
      DoorWriteChar(key);
      // Writing moved the cursor one right, so two back leave it left of the new letter: after a
      // letter at column 40 the next goes to 39.
      MoveCursorBy(-2);
    } else {
      if (capital_next) {
        key = platform::UpperAZ(key);
        capital_next = false;
      }
      if (key == ' ' && capitalise) capital_next = true;
      text += static_cast<char>(key);
      DoorWriteChar(key);
    }
  }
}

}  // namespace term
