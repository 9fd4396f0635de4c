// The one-line input field of the sysop's local prompts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace editor {

// How typed letters are taken (1 upper case, 4 digits only, ...); the caller sets it
// before each field.
extern uint8_t EditCaseMode;

// Edits `initial` in a field of `len` cells from column x, row y of the local screen, the
// cursor starting at `start_pos` (1 for the first cell), in the given colours; returns the
// text when the sysop ends the edit.
std::string EditField(std::string_view initial, uint8_t x, uint8_t y, uint8_t len, uint8_t start_pos,
                      uint8_t fore, uint8_t back);

// The editor's defaults, once at program start.
void EditStart();

}  // namespace editor
