// How runs of glyphs are found in a text and put into the screen's cells, sixteen bytes
// at a time where the processor can. The screen's writers use them, and so does its inline
// fast path for the short runs between the sequences of an ANSI file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// One cell of the text screen: a code page 437 character and its attribute. It is defined
// here, with the helpers that fill cells, and text_screen.h takes it from here.
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

namespace glyph_runs {

// Bytes that end a glyph run: the ones the writer does not draw, and with `kAnsiStops`
// also tab and ESC. Bits of a sixteen-byte mask, one per byte.
#if defined(__SSE2__)
template <bool kAnsiStops>
inline int StopMask(const uint8_t* bytes) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  // 7 to 10 (with tab) as one range: v - 7 is below 4 when min(v - 7, 3) is v - 7.
  const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(7));
  __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(3)), shifted),
                              _mm_cmpeq_epi8(v, _mm_set1_epi8(13)));
  if constexpr (kAnsiStops) {
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(27)));
  } else {
    // Tab is a glyph for the plain writer.
    hits = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(9)), hits);
  }
  return _mm_movemask_epi8(hits);
}
#endif

// n glyphs into consecutive cells, each with the attribute. `readable` bytes may be read
// from `glyphs`; sixteen cells from `cells` may be stored to (the spill room of the screen).
inline void PutGlyphs(Cell* cells, const uint8_t* glyphs, size_t n, size_t readable, uint8_t attribute) {
#if defined(__SSE2__)
  static_assert(sizeof(Cell) == 2);
  if (n < 16 && readable >= 16) {
    // One store of sixteen cells, the ones past the run written back as they were: no
    // branch on the length, which in art and menus is anything.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs));
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    const __m128i count = _mm_set1_epi16(static_cast<short>(n));
    const __m128i low_keep = _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), count);
    const __m128i high_keep = _mm_cmplt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), count);
    auto* low = reinterpret_cast<__m128i*>(cells);
    auto* high = reinterpret_cast<__m128i*>(cells + 8);
    const __m128i old_low = _mm_loadu_si128(low), old_high = _mm_loadu_si128(high);
    _mm_storeu_si128(low, _mm_or_si128(_mm_and_si128(low_keep, _mm_unpacklo_epi8(v, attributes)),
                                       _mm_andnot_si128(low_keep, old_low)));
    _mm_storeu_si128(high, _mm_or_si128(_mm_and_si128(high_keep, _mm_unpackhi_epi8(v, attributes)),
                                        _mm_andnot_si128(high_keep, old_high)));
    return;
  }
  if (n >= 16) {
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    auto put_at = [&](size_t k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + k), _mm_unpacklo_epi8(v, attributes));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + k + 8), _mm_unpackhi_epi8(v, attributes));
    };
    size_t k = 0;
    for (; k + 16 <= n; k += 16) put_at(k);
    // The last sixteen cells, some of them written twice with the same value.
    if (k < n) put_at(n - 16);
    return;
  }
#endif
  (void)readable;
  for (size_t k = 0; k < n; ++k) cells[k] = Cell{glyphs[k], attribute};
}
}  // namespace glyph_runs

}  // namespace platform
