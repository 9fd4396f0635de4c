#include "platform/cp437.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// 00h-1Fh and 7Fh are the PC's pictures for the control codes; 20h-7Eh is ASCII.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80 Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88 ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90 É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98 ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0 á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8 ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0 ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8 ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0 └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8 ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8 ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0 α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8 Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8 ° ∙ · √ ⁿ ² ■ nbsp
};

constexpr char32_t Glyph(unsigned byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return 0x2302;  // ⌂
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

struct Utf8Glyph {
  std::array<char, 4> bytes{};
  uint8_t length = 0;
};

constexpr Utf8Glyph Encode(char32_t c) {
  Utf8Glyph g;
  auto put = [&g](unsigned v) { g.bytes[g.length++] = static_cast<char>(v); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = [] {
  std::array<Utf8Glyph, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = Encode(Glyph(b));
  return table;
}();

// What goes on the wire for a terminal that speaks UTF-8: bytes below 7Fh as they are.
constexpr std::array<Utf8Glyph, 256> kWire = [] {
  std::array<Utf8Glyph, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = b < 0x7F ? Encode(b) : Encode(Glyph(b));
  return table;
}();

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// The high bit of each of eight bytes that is 7Fh or above: the bytes that change form.
constexpr uint64_t Changing(uint64_t word) { return (word | ((word & ~kHighBits) + kOnes)) & kHighBits; }

uint64_t Load(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return Glyph(byte); }

std::string_view Cp437Utf8(uint8_t byte) {
  const Utf8Glyph& g = kUtf8[byte];
  return {g.bytes.data(), g.length};
}

std::optional<uint8_t> Cp437FromUnicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  for (unsigned b = 0x80; b < 0x100; ++b) {
    if (kHigh[b - 0x80] == code_point) return static_cast<uint8_t>(b);
  }
  return std::nullopt;
}

void AppendCp437AsUtf8(std::string_view text, std::string& out) {
  // Room for the longest form first. Sixteen bytes with none that changes are copied as
  // they are (lists and menus are mostly such runs); in the others each byte's form is
  // copied whole from the table with no test of its own: art mixes the two kinds of byte
  // too finely for a test per byte to be guessed right.
  const char* from = text.data();
  const size_t size = text.size();
  const size_t start = out.size();
  out.resize(start + 3 * size + 1);
  char* put = out.data() + start;
  auto encode = [&put](char c) {
    const Utf8Glyph& g = kWire[static_cast<uint8_t>(c)];
    std::memcpy(put, g.bytes.data(), 4);  // the bytes past its length are overwritten next
    put += g.length;
  };
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    if (Changing(Load(from + i) | Load(from + i + 8)) == 0) {
      std::memcpy(put, from + i, 16);
      put += 16;
      continue;
    }
    for (size_t k = i; k < i + 16; ++k) encode(from[k]);
  }
  for (; i < size; ++i) encode(from[i]);
  out.resize(static_cast<size_t>(put - out.data()));
}

void Utf8Decoder::Decode(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x80 && byte < 0xC0) {
      if (needed_ == 0) continue;  // a continuation with no start
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--needed_ == 0) Complete(out);
      continue;
    }
    // Anything else ends a sequence still waiting for bytes: that one is dropped.
    needed_ = 0;
    if (byte < 0x80) {
      out.push_back(c);
    } else if (byte >= 0xC2 && byte < 0xE0) {
      code_ = byte & 0x1F, least_ = 0x80, needed_ = 1;
    } else if (byte >= 0xE0 && byte < 0xF0) {
      code_ = byte & 0x0F, least_ = 0x800, needed_ = 2;
    } else if (byte >= 0xF0 && byte < 0xF5) {
      code_ = byte & 0x07, least_ = 0x10000, needed_ = 3;
    }
    // C0h, C1h and F5h-FFh never begin a character.
  }
}

void Utf8Decoder::Complete(std::string& out) {
  if (code_ < least_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ < 0xE000)) return;
  if (auto byte = Cp437FromUnicode(code_)) out.push_back(static_cast<char>(*byte));
}

}  // namespace platform
