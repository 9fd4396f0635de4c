// The one-line input field of the sysop's local prompts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace editor {

// How typed letters are taken (1 upper case, 4 digits only, ...); the caller sets it
// before each field.
extern uint8_t EditCaseMode;
constexpr uint8_t kCaseAsTyped = 0, kCaseUpper = 1, kCaseLower = 2, kCaseProper = 3, kCaseDigits = 4;

// Insert (true) or overwrite; Ins toggles it and the next field starts the same way.
extern bool EditInsertMode;
// Drawn in the cells of the field that hold no text.
extern uint8_t EditFillChar;
// An exit key ends the edit (nothing in the door sets it).
extern bool EditExitOnKey;
// The number of the last exit key pressed: 1-10 F1-F10, 11 Up, 12 Down, 13 PgUp, 14 PgDn,
// 15 Ctrl+PgUp, 16 Ctrl+PgDn, 17 Ctrl+Home, 18 Ctrl+End.
extern uint8_t EditLastKey;

// Edits `initial` in a field of `len` cells from column x, row y of the local screen, the
// cursor starting at `start_pos` (1 for the first cell), in the given colours; returns the
// text when the sysop ends the edit.
std::string EditField(std::string_view initial, uint8_t x, uint8_t y, uint8_t len, uint8_t start_pos,
                      uint8_t fore, uint8_t back);

// The editor's defaults, once at program start.
void EditStart();

// The case modes' rewrites: a-z to capitals; A-Z to small letters; a capital first
// character and after each space, small letters elsewhere.
std::string UpperText(std::string_view text);
std::string LowerText(std::string_view text);
std::string ProperText(std::string_view text);

// Ctrl+Left and Ctrl+Right over `text`, positions from 1: the first character of the word
// before pos, and the character after the next space (never past the last character).
uint8_t WordLeft(std::string_view text, uint8_t pos);
uint8_t WordRight(std::string_view text, uint8_t pos);

// The local cursor by kind: 1 the underline (insert), 4 the full block (overwrite); other
// kinds leave it as it is.
constexpr uint8_t kCursorUnderline = 1, kCursorBlock = 4;
void SetCursorShape(uint8_t kind);

}  // namespace editor
