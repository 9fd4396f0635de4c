// How fast the local ANSI interpreter shows a file: 1 MiB of ANSI art (colour codes, cursor
// moves, line clears, saved positions, code page 437 blocks and box lines, words), the same
// every run, given to AnsiDisplay in 80-byte blocks as the sysop's file display hands it
// over with paging, in 16 KiB pieces as its drawing thread gets it without, and in one
// call. Best of the runs for each; the local screen is kept in memory only.
//
//   bench_ansi_display              5 runs each
//   bench_ansi_display --runs N
//
// Exits 1 when a way is below its target, 2 when it could not measure.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ansi/ansi_display.h"
#include "ansi_art.h"
#include "bench_support.h"
#include "platform/local_console.h"

namespace {

constexpr size_t kTotal = 1 << 20;
constexpr size_t kBlock = 80;
constexpr size_t kPiece = 16384;  // as the file display's drawing thread is handed the text
constexpr double kTargetMibPerSecond = 50.0;

struct Mix {
  size_t sequences = 0, sequence_bytes = 0, controls = 0, glyphs = 0;
};

Mix MixOf(std::string_view art) {
  Mix mix;
  for (size_t i = 0; i < art.size(); ++i) {
    const auto c = static_cast<uint8_t>(art[i]);
    if (c == 27) {
      ++mix.sequences;
      size_t end = i + 1;
      while (end < art.size() && !(std::isalpha(static_cast<unsigned char>(art[end])))) ++end;
      mix.sequence_bytes += end + 1 - i;
      i = end;
    } else if (c < 32) {
      ++mix.controls;
    } else {
      ++mix.glyphs;
    }
  }
  return mix;
}

// Seconds for one showing of the art in blocks of `block` bytes (0: one call).
double Show(std::string_view art, size_t block) {
  platform::ResetScreen();
  ansi::AnsiStart();
  const int64_t start = bench::MonotonicNs();
  if (block == 0) {
    ansi::AnsiDisplay(art);
  } else {
    for (size_t done = 0; done < art.size(); done += block) ansi::AnsiDisplay(art.substr(done, block));
  }
  const int64_t end = bench::MonotonicNs();
  return static_cast<double>(end - start) / 1e9;
}

// The art must have drawn something, or what was timed was not the interpreter at work.
bool ScreenHasGlyphs() {
  for (int y = 1; y <= platform::TextScreen::kRows; ++y) {
    for (int x = 1; x <= platform::Screen().Columns(); ++x) {
      if (platform::Screen().CellAt(x, y).character != ' ') return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: bench_ansi_display [--runs N]\n");
      return 2;
    }
  }
  const std::string art = bench::AnsiArt(kTotal, 0x2545F4914F6CDD1Dull);
  const Mix mix = MixOf(art);
  std::printf("art: %zu bytes, %zu sequences (%zu bytes), %zu control bytes, %zu glyphs\n", art.size(),
              mix.sequences, mix.sequence_bytes, mix.controls, mix.glyphs);

  bool held = true;
  for (size_t block : {kBlock, kPiece, size_t{0}}) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
      best = std::min(best, Show(art, block));
      if (!ScreenHasGlyphs()) bench::Fail("the art left a blank screen");
    }
    const double mib_per_second = static_cast<double>(art.size()) / (1 << 20) / best;
    const bool ok = mib_per_second >= kTargetMibPerSecond;
    held = held && ok;
    std::printf("%-16s best of %d: %.2f ms, %.1f MiB/s (target at least %.0f MiB/s): %s\n",
                block == 0 ? "one call" : block == kBlock ? "80-byte blocks" : "16 KiB pieces", runs, best * 1e3,
                mib_per_second, kTargetMibPerSecond,
                ok ? "holds" : "MISSED");
  }
  return held ? 0 : 1;
}
