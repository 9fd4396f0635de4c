// The field editor of the sysop's prompts, fed by the fuzzer: where the field stands, how
// long it is, its case mode, the text it starts with and every key the sysop presses
// (extended keys as 0 and a scan code). When the keys run out the keyboard is silent,
// which the editor takes as Esc.
//
// Input: x, y, length, start position, a mode byte (bits 0-2 the case mode, 3 insert,
// 4 an exit key ends the edit), the fill character, the initial text as a length byte
// and its bytes; the rest is the keys.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/field_editor.h"
#include "fuzz/fuzz_support.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/text_screen.h"

namespace {

constexpr int kColumns = 80, kRows = 25;

size_t CountNotDigits(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += c < '0' || c > '9';
  return n;
}

bool HasAny(std::string_view text, char first, char last) {
  for (char c : text) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const auto x = static_cast<uint8_t>(1 + in.Byte() % kColumns);
  const auto y = static_cast<uint8_t>(1 + in.Byte() % kRows);
  const uint8_t len = in.Byte();
  const uint8_t start = in.Byte();
  const uint8_t mode = in.Byte();
  const uint8_t fill = in.Byte();
  const std::string initial(in.Bytes(in.Byte()));
  platform::FakeKeyboard keys;
  keys.Type(in.Rest());

  platform::ResetScreen();
  platform::UseKeyboard(&keys);
  editor::EditStart();
  editor::EditCaseMode = static_cast<uint8_t>(mode & 7);
  editor::EditInsertMode = (mode & 8) != 0;
  editor::EditExitOnKey = (mode & 16) != 0;
  editor::EditFillChar = fill;
  platform::TextScreen& screen = platform::Screen();
  std::vector<platform::Cell> before;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) before.push_back(screen.CellAt(column, row));
  }

  const std::string result = editor::EditField(initial, x, y, len, start, 14, 1);
  platform::UseKeyboard(nullptr);

  // Only the field's own row is drawn on, and the cursor stays on the screen.
  for (int row = 1; row <= kRows; ++row) {
    if (row == y) continue;
    for (int column = 1; column <= kColumns; ++column) {
      FUZZ_CHECK(screen.CellAt(column, row) == before[static_cast<size_t>((row - 1) * kColumns + column - 1)]);
    }
  }
  FUZZ_CHECK(screen.WhereX() >= 1 && screen.WhereX() <= kColumns);
  FUZZ_CHECK(screen.WhereY() >= 1 && screen.WhereY() <= kRows);
  FUZZ_CHECK(editor::EditLastKey <= 18);
  if (result == initial) return 0;  // Esc, or an edit that came back to the start
  // An edit that was taken (Enter, or an exit key) holds at most the field's length, and
  // what the case mode allows; in digits mode typed keys can only be digits.
  FUZZ_CHECK(result.size() <= len);
  switch (editor::EditCaseMode) {
    case editor::kCaseUpper: FUZZ_CHECK(!HasAny(result, 'a', 'z')); break;
    case editor::kCaseLower: FUZZ_CHECK(!HasAny(result, 'A', 'Z')); break;
    case editor::kCaseDigits: FUZZ_CHECK(CountNotDigits(result) <= CountNotDigits(initial)); break;
    default: break;
  }
  return 0;
}
