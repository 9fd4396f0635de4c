// Code page 437, the PC's character set: each byte's glyph as a Unicode code point, for
// drawing the local screen on a host terminal and for rendering what the caller was sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The glyph of a byte; 0 (NUL) is drawn as a space.
char32_t Cp437ToUnicode(uint8_t byte);
// The same glyph encoded as UTF-8 (one to three bytes).
std::string_view Cp437Utf8(uint8_t byte);
// The printable byte (20h-7Eh, 80h-FFh) whose glyph is this code point; none for control
// glyphs and characters the code page lacks.
std::optional<uint8_t> Cp437FromUnicode(char32_t code_point);

// Code page 437 text for a terminal that speaks UTF-8, appended to `out`: bytes below 7Fh
// (ASCII, the control codes, escape sequences) as they are, 7Fh and 80h-FFh as the UTF-8
// of their glyphs.
void AppendCp437AsUtf8(std::string_view text, std::string& out);

// What a terminal that speaks UTF-8 sends, back as code page 437 bytes, from pieces cut
// anywhere: ASCII as it is, a character the code page has as its byte. A character it
// lacks, a malformed or overlong sequence, a surrogate and a stray byte are dropped.
class Utf8Decoder {
 public:
  void Decode(std::string_view bytes, std::string& out);

 private:
  void Complete(std::string& out);

  char32_t code_ = 0;
  char32_t least_ = 0;  // the smallest code point the sequence's length may carry
  uint8_t needed_ = 0;  // continuation bytes still to come
};

}  // namespace platform
