// The ANSI art the benchmarks of the display draw with: colour codes, cursor moves, saved
// positions, line clears, code page 437 blocks and box lines, and words, the same for the
// same seed in every run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bench_support.h"

namespace bench {

namespace ansi_art {

constexpr std::array<std::string_view, 12> kWords = {"Welcome", "to",    "the",  "board", "files", "sysop",
                                                     "message", "today", "chat", "doors", "news",  "online"};
// Shades, blocks and single and double box lines of code page 437.
constexpr std::array<uint8_t, 16> kArtBytes = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE,
                                               0xC4, 0xCD, 0xB3, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};

inline std::string Number(uint32_t n) { return std::to_string(n); }

// One element of a drawing: mostly runs of blocks and words in changing colours, with the
// cursor moves, saved positions and clears that ANSI screens are drawn with.
inline std::string Element(Random& random) {
  const uint32_t kind = random.Below(20);
  if (kind < 4) return "\x1B[" + Number(random.Below(2)) + ";" + Number(30 + random.Below(8)) + ";" +
                       Number(40 + random.Below(8)) + "m";
  if (kind < 5) return "\x1B[" + Number(30 + random.Below(8)) + "m";
  if (kind < 6) return "\x1B[" + Number(1 + random.Below(24)) + ";" + Number(1 + random.Below(70)) + "H";
  if (kind < 7) return "\x1B[" + Number(1 + random.Below(8)) + "ABCD"[random.Below(4)];
  if (kind < 8) return random.Below(2) ? "\x1B[s" : "\x1B[u";
  if (kind < 9) return random.Below(4) ? "\x1B[K\r\n" : "\r\n";
  if (kind < 15) return std::string(1 + random.Below(20), static_cast<char>(kArtBytes[random.Below(kArtBytes.size())]));
  if (kind < 17) return std::string(1 + random.Below(6), ' ');
  return std::string(kWords[random.Below(kWords.size())]) + " ";
}

}  // namespace ansi_art

// `total` bytes of art from a cleared screen; each benchmark keeps its own seed, so that
// its input stays what it always was.
inline std::string AnsiArt(size_t total, uint64_t seed) {
  Random random(seed);
  std::string art = "\x1B[0m\x1B[2J";
  while (art.size() < total) art += ansi_art::Element(random);
  art.resize(total);
  return art;
}

}  // namespace bench
