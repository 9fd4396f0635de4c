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

// What a UTF-8 terminal shows for the door's text: 7Fh and 80h-FFh as their glyphs, the
// rest (text, control codes, escape sequences) as it is.
TEST(Cp437, TextForAUtf8Terminal) {
  std::string out;
  AppendCp437AsUtf8("\x1b[1;33m\xC9\xCD\xBB ok\r\n\x7F\xFF\x01", out);
  EXPECT_EQ(out, "\x1b[1;33m╔═╗ ok\r\n⌂\u00A0\x01");
  out = "kept ";
  AppendCp437AsUtf8("", out);
  AppendCp437AsUtf8("\x84", out);
  EXPECT_EQ(out, "kept ä");
}

// Runs of bytes that keep their form are taken many at a time (16 or 64): a byte that
// changes is found at every place of a text of every length up to a few such runs.
TEST(Cp437, TextForAUtf8TerminalWhereverItsCharactersStand) {
  for (size_t length = 1; length <= 140; ++length) {
    for (const char changing : {'\x7F', '\x80', '\xB2', '\xFF'}) {
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'a'), expected;
        text[at] = changing;
        for (size_t i = 0; i < length; ++i) {
          expected += i == at ? std::string(Cp437Utf8(static_cast<uint8_t>(changing))) : std::string(1, 'a');
        }
        std::string out = "x";
        AppendCp437AsUtf8(text, out);
        ASSERT_EQ(out, "x" + expected) << "length " << length << ", at " << at;
      }
    }
  }
}

// Texts where the two kinds of byte are mixed every way (sixteen bytes or more at a time
// are encoded together): each byte comes out as its own form, in its place.
TEST(Cp437, TextForAUtf8TerminalOfMixedBytes) {
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  for (size_t length = 0; length <= 200; ++length) {
    for (const unsigned range : {0x81u, 0xA0u, 0x100u}) {  // mostly ASCII, half and half, any byte
      std::string text, expected;
      for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(next() % range);
        text += static_cast<char>(byte);
        expected += byte < 0x7F ? std::string(1, static_cast<char>(byte)) : std::string(Cp437Utf8(byte));
      }
      std::string out = "x";
      AppendCp437AsUtf8(text, out);
      ASSERT_EQ(out, "x" + expected) << "length " << length;
    }
  }
}

// Every character the code page has comes back as its byte, whole or cut anywhere.
TEST(Cp437, EveryCharacterTypedInUtf8ComesBackAsItsByte) {
  std::string all, utf8;
  for (unsigned b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    all += static_cast<char>(b);
  }
  AppendCp437AsUtf8(all, utf8);
  for (size_t piece = 1; piece <= 4; ++piece) {
    Utf8Decoder decoder;
    std::string back;
    for (size_t at = 0; at < utf8.size(); at += piece) decoder.Decode(std::string_view(utf8).substr(at, piece), back);
    EXPECT_EQ(back, all) << "in pieces of " << piece;
  }
}

TEST(Cp437, Utf8ThatTheDoorCannotTake) {
  struct Case {
    std::string typed, door_gets;
  };
  const Case cases[] = {
      {"plain \x08\x7F\r\x1b[A", "plain \x08\x7F\r\x1b[A"},  // ASCII and control codes as they are
      {"a€b", "ab"},                        // no such character in the code page
      {"a😀b", "ab"},                       // four bytes, none either
      {"a\xF0\x9F\x98" "b", "ab"},         // four bytes cut short by a letter
      {"a\xC3", "a"},                        // cut at the end: waits, and the next call goes on
      {"\xC0\xAFx\xE0\x80\xAFy", "xy"},       // overlong forms of "/"
      {"\xED\xA0\x80z", "z"},                // a surrogate
      {"\x80\xBFq\xFE\xFFr", "qr"},           // stray continuations and bytes that begin nothing
      {"\xF4\x90\x80\x80s", "s"},             // past U+10FFFF
      {"\xC3\xC3\xA9", "\x82"},              // a start that a new start interrupts
      {"☺♥", ""},                           // pictures of control codes are not typed as them
      {"\u00A0ß", "\xFF\xE1"},
  };
  for (const Case& c : cases) {
    Utf8Decoder decoder;
    std::string got;
    decoder.Decode(c.typed, got);
    EXPECT_EQ(got, c.door_gets) << c.typed;
  }
  Utf8Decoder decoder;
  std::string got;
  decoder.Decode("\xE2\x95", got);
  decoder.Decode("\x94!", got);
  EXPECT_EQ(got, "\xC9!") << "a character cut between two reads";
}

}  // namespace
}  // namespace platform
