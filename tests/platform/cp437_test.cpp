#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform {
namespace {

TEST(Cp437, GlyphsTheDoorDraws) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x0F, "☼"}, {0x1F, "▼"}, {0x41, "A"}, {0x7E, "~"},
      {0x7F, "⌂"}, {0x80, "Ç"}, {0x84, "ä"}, {0x9E, "₧"}, {0xB0, "░"}, {0xB1, "▒"},
      {0xB2, "▓"}, {0xB3, "│"}, {0xBA, "║"}, {0xBF, "┐"}, {0xC0, "└"}, {0xC4, "─"},
      {0xC9, "╔"}, {0xCD, "═"}, {0xD9, "┘"}, {0xDA, "┌"}, {0xDB, "█"}, {0xDC, "▄"},
      {0xDF, "▀"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"},
      {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Utf8(c.byte), c.utf8) << std::hex << int(c.byte);
  }
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
  std::set<char32_t> seen;
  for (unsigned b = 1; b < 256; ++b) {
    char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << std::hex << b;
  }
}

TEST(Cp437, Utf8MatchesTheCodePoint) {
  for (unsigned b = 0; b < 256; ++b) {
    std::string_view utf8 = Cp437Utf8(static_cast<uint8_t>(b));
    // Decode by hand so the check does not share the encoder.
    char32_t c = 0;
    auto u = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() == 1) c = u(0);
    if (utf8.size() == 2) c = ((u(0) & 0x1F) << 6) | (u(1) & 0x3F);
    if (utf8.size() == 3) c = ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
    EXPECT_EQ(c, Cp437ToUnicode(static_cast<uint8_t>(b))) << "byte " << std::hex << b;
  }
}

TEST(Cp437, PrintableGlyphsMapBack) {
  for (unsigned b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;
    EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << std::hex << b;
  }
  EXPECT_EQ(Cp437FromUnicode(U'☺'), std::nullopt);  // a control code's picture
  EXPECT_EQ(Cp437FromUnicode(U'⌂'), std::nullopt);  // 7Fh would arrive as a delete
  EXPECT_EQ(Cp437FromUnicode(U'ø'), std::nullopt);  // not in the code page
  EXPECT_EQ(Cp437FromUnicode(U'€'), std::nullopt);
}

}  // namespace
}  // namespace platform
