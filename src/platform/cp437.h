// Code page 437, the PC's character set: each byte's glyph as a Unicode code point, for
// drawing the local screen on a host terminal and for rendering what the caller was sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The glyph of a byte; 0 (NUL) is drawn as a space.
char32_t Cp437ToUnicode(uint8_t byte);
// The same glyph encoded as UTF-8 (one to three bytes).
std::string_view Cp437Utf8(uint8_t byte);
// The printable byte (20h-7Eh, 80h-FFh) whose glyph is this code point; none for control
// glyphs and characters the code page lacks.
std::optional<uint8_t> Cp437FromUnicode(char32_t code_point);

}  // namespace platform
