/*
 * Builds a quoted text in one pass, putting a backslash before quotes and backslashes.
 */
#include "quoted_text.h"

namespace bbsfiles {

std::string Quoted(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      // Byte 0xC4 splits into 12 and 4, giving \xC4.
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out + "\"";
}

}  // namespace bbsfiles
