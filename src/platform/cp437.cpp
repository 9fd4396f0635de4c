#include "platform/cp437.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

namespace {

// Sixteen bytes with none that changes are copied as they are (lists and menus are mostly
// such runs); in the others each byte's form is copied whole from the table with no test of
// its own: art mixes the two kinds of byte too finely for a test per byte to be guessed
// right. `put` has room for 3 * size.
size_t EncodeNarrow(const char* from, size_t size, char* put) {
  char* const start = put;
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
  return static_cast<size_t>(put - start);
}

#if defined(__x86_64__)
// Plane k of the wire forms of 80h-FFh: byte k of each (or its length), for a lookup of 64
// bytes at once by their low seven bits.
constexpr std::array<uint8_t, 128> HighPlane(int k) {
  std::array<uint8_t, 128> plane{};
  for (unsigned b = 0; b < 128; ++b) {
    const Utf8Glyph& g = kWire[0x80 + b];
    plane[b] = k == 3 ? g.length : static_cast<uint8_t>(g.bytes[static_cast<size_t>(k)]);
  }
  return plane;
}
constexpr std::array<std::array<uint8_t, 128>, 4> kHighPlanes = {HighPlane(0), HighPlane(1), HighPlane(2), HighPlane(3)};

// Word k of sixteen takes byte k of the first two planes and of the third, and its length
// into each of its bytes.
constexpr std::array<uint8_t, 64> kWeave = [] {
  std::array<uint8_t, 64> pick{};
  for (uint8_t k = 0; k < 16; ++k) {
    pick[4 * k] = k;
    pick[4 * k + 1] = static_cast<uint8_t>(0x40 | k);  // the second of the two
    pick[4 * k + 2] = k;
  }
  return pick;
}();
constexpr std::array<uint8_t, 64> kSpread = [] {
  std::array<uint8_t, 64> pick{};
  for (size_t b = 0; b < 64; ++b) pick[b] = static_cast<uint8_t>(b / 4);
  return pick;
}();

#define BRINDLE_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))
BRINDLE_WIDE inline __m512i LookUpHigh(int plane, __m512i x) {
  const uint8_t* table = kHighPlanes[static_cast<size_t>(plane)].data();
  return _mm512_permutex2var_epi8(_mm512_loadu_si512(table), x, _mm512_loadu_si512(table + 64));
}

// Where the processor has 64-byte vectors: 64 bytes with none that changes are copied at
// once; in the others every byte's form is looked up at once, plane by plane, then sixteen
// at a time the planes are woven into a word per byte and the words' used bytes packed
// together. `put` has room for 3 * size + 64.
BRINDLE_WIDE size_t EncodeWide(const char* from, size_t size, char* put) {
  char* const start = put;
  // Each word's bytes: 1 to 4, to compare with its length.
  const __m512i positions = _mm512_set1_epi32(0x04030201);
  const __m512i weave = _mm512_loadu_si512(kWeave.data());
  const __m512i spread = _mm512_loadu_si512(kSpread.data());
  for (size_t i = 0; i < size; i += 64) {
    const size_t n = std::min<size_t>(64, size - i);
    const __mmask64 present = n == 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
    const __m512i x = _mm512_maskz_loadu_epi8(present, from + i);
    const __mmask64 changing = _mm512_mask_cmpge_epu8_mask(present, x, _mm512_set1_epi8(0x7F));
    if (changing == 0) {
      _mm512_mask_storeu_epi8(put, present, x);
      put += n;
      continue;
    }
    // ASCII as it is, one byte long; DEL (looked up as FFh) as its glyph.
    const __mmask64 del = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(0x7F));
    const __m512i byte0 = _mm512_mask_blend_epi8(changing, x, LookUpHigh(0, x));
    const __m512i byte1 = LookUpHigh(1, x);
    const __m512i byte2 = LookUpHigh(2, x);
    const __m512i length = _mm512_mask_blend_epi8(changing, _mm512_set1_epi8(1), LookUpHigh(3, x));
    const Utf8Glyph& house = kWire[0x7F];
    const __m512i low = _mm512_mask_mov_epi8(byte0, del, _mm512_set1_epi8(house.bytes[0]));
    const __m512i middle = _mm512_mask_mov_epi8(byte1, del, _mm512_set1_epi8(house.bytes[1]));
    const __m512i high = _mm512_mask_mov_epi8(byte2, del, _mm512_set1_epi8(house.bytes[2]));
    const __m512i lengths = _mm512_mask_mov_epi8(length, del, _mm512_set1_epi8(static_cast<char>(house.length)));
    // Bytes 0 and 1 of each word from the first two planes, byte 2 from the third.
    for (size_t q = 0; 16 * q < n; ++q) {
      const __m512i step = _mm512_set1_epi8(static_cast<char>(16 * q));
      const __m512i pick = _mm512_add_epi8(weave, step);
      const __m512i words = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(low, pick, middle),
                                                         0x4444444444444444, pick, high);
      const __m512i word_lengths = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_add_epi8(spread, step), lengths);
      const size_t m = std::min<size_t>(16, n - 16 * q);
      const __mmask64 used =
          _mm512_cmple_epu8_mask(positions, word_lengths) & (m == 16 ? ~__mmask64{0} : (__mmask64{1} << (4 * m)) - 1);
      _mm512_storeu_si512(put, _mm512_maskz_compress_epi8(used, words));
      put += std::popcount(used);
    }
  }
  return static_cast<size_t>(put - start);
}
#undef BRINDLE_WIDE

// Chosen at the first use, not at start-up: that may come before the processor is known.
size_t EncodeText(const char* from, size_t size, char* put) {
  static const auto encode = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vl") ? EncodeWide : EncodeNarrow;
  }();
  return encode(from, size, put);
}
#else
constexpr auto EncodeText = EncodeNarrow;
#endif

}  // namespace

void AppendCp437AsUtf8(std::string_view text, std::string& out) {
  const size_t start = out.size();
  out.resize(start + 3 * text.size() + 64);
  out.resize(start + EncodeText(text.data(), text.size(), out.data() + start));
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
