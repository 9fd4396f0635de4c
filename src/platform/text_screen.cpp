#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {
// Bell, backspace, line feed and carriage return: the bytes that are not drawn.
constexpr uint32_t kCursorBytes = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);

bool IsCursorByte(uint8_t c) { return c <= 13 && ((1u << c) & kCursorBytes) != 0; }

// Bytes that end a glyph run: the ones the writer does not draw, and with `kAnsiStops`
// also tab and ESC. Bits of a sixteen-byte mask, one per byte.
#if defined(__SSE2__)
template <bool kAnsiStops>
int StopMask(const uint8_t* bytes) {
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

template <bool kAnsiStops>
bool IsStop(uint8_t c) {
  return IsCursorByte(c) || (kAnsiStops && (c == 9 || c == 27));
}

// How many bytes from `at` (at most `limit` of them) come before the first stop. The text
// runs from `begin` to `end`; it is read sixteen bytes at a time where it is long enough.
template <bool kAnsiStops>
size_t GlyphRun(const uint8_t* begin, const uint8_t* at, const uint8_t* end, size_t limit) {
#if defined(__SSE2__)
  if (end - begin >= 16) {
    for (size_t k = 0;; k += 16) {
      if (k >= limit) return limit;
      if (end - (at + k) >= 16) {
        if (const int mask = StopMask<kAnsiStops>(at + k)) return std::min(limit, k + static_cast<size_t>(__builtin_ctz(mask)));
        continue;
      }
      // The text's last sixteen bytes, without those before at + k.
      const int shift = static_cast<int>(16 - (end - (at + k)));
      const int mask = StopMask<kAnsiStops>(end - 16) >> shift;
      return mask ? std::min(limit, k + static_cast<size_t>(__builtin_ctz(mask))) : limit;
    }
  }
#else
  (void)begin;
  (void)end;
#endif
  size_t k = 0;
  while (k < limit && !IsStop<kAnsiStops>(at[k])) ++k;
  return k;
}

// n cells alike; a scroll blanks a whole row this way.
void FillCells(Cell* cells, size_t n, Cell cell) {
#if defined(__SSE2__)
  if (n >= 8) {
    const __m128i pattern = _mm_set1_epi16(static_cast<short>(cell.character | (cell.attribute << 8)));
    size_t k = 0;
    for (; k + 8 <= n; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + k), pattern);
    if (k < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + n - 8), pattern);
    return;
  }
#endif
  std::fill(cells, cells + n, cell);
}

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
}  // namespace

void TextScreen::SetMode(int columns, bool colour) {
  columns_ = columns == 40 ? 40 : 80;
  colour_ = colour;
  attribute_ = 0x07;
  cells_.fill(Cell{});
  for (size_t y = 0; y < rows_.size(); ++y) rows_[y] = static_cast<uint8_t>(y);
  window_ = Window{1, 1, columns_, kRows};
  x_ = y_ = 1;
  cursor_shape_ = CursorShape{};
  Changed();
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > columns_ || bottom > kRows || left > right || top > bottom) {
    return;
  }
  window_ = Window{left, top, right, bottom};
  x_ = y_ = 1;
  Changed();
}

void TextScreen::GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > window_.Width() || y > window_.Height()) return;
  x_ = x;
  y_ = y;
  Changed();
}

void TextScreen::SetForeground(uint8_t colour) {
  uint8_t blink = colour >= 16 ? 0x80 : 0x00;
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x0F) | blink);
}

void TextScreen::SetBackground(uint8_t colour) {
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void TextScreen::WriteCharSlow(uint8_t character) {
  switch (character) {
    case 7:
      ++bells_;
      break;
    case 8:
      if (x_ > 1) --x_;
      break;
    case 10:
      ++y_;
      break;
    case 13:
      x_ = 1;
      break;
    default:
      At(window_.left + x_ - 1, window_.top + y_ - 1) = Cell{character, attribute_};
      if (++x_ > window_.Width()) {
        x_ = 1;
        ++y_;
      }
      break;
  }
  if (y_ > window_.Height()) {
    ScrollUp(window_.top, window_.bottom);
    y_ = window_.Height();
  }
  Changed();
}

void TextScreen::NewLine() {
  if (++y_ > window_.Height()) {
    ScrollUp(window_.top, window_.bottom);
    y_ = window_.Height();
  }
  dirty_ = true;
}

// Runs of glyphs inside the current row are put down in bulk, and the line ends that come
// between them are taken here too; other bytes go through the full writer, or with
// `kAnsiStops` end the writing before a tab or ESC as well. The bytes taken.
template <bool kAnsiStops>
size_t TextScreen::WriteRuns(const uint8_t* bytes, size_t size) {
  const uint8_t* const end = bytes + size;
  // Kept apart from the members: the cell stores could otherwise be any of them.
  const int width = window_.Width(), left = window_.left, top = window_.top;
  size_t i = 0;
  while (i < size) {
    const int x = x_;
    const uint8_t c = bytes[i];
    if (x < width && !IsStop<kAnsiStops>(c)) {
      const size_t room = static_cast<size_t>(width - x);
      const size_t run = GlyphRun<kAnsiStops>(bytes, bytes + i, end, std::min(size - i, room));
      PutGlyphs(&At(left + x - 1, top + y_ - 1), bytes + i, run, size - i, attribute_);
      x_ = x + static_cast<int>(run);
      dirty_ = true;
      i += run;
    } else if (c == 13) {
      x_ = 1;
      dirty_ = true;
      ++i;
      if (i < size && bytes[i] == 10) {
        NewLine();
        ++i;
      }
    } else if (c == 10) {
      NewLine();
      ++i;
    } else if (kAnsiStops && (c == 7 || c == 8 || c == 9 || c == 27)) {
      break;
    } else {
      WriteChar(c);
      ++i;
    }
  }
  return i;
}

void TextScreen::Write(std::string_view text) {
  WriteRuns<false>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

size_t TextScreen::WriteUpToControl(std::string_view text) {
  return WriteRuns<true>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void TextScreen::ClearWindow() {
  ClearRows(window_.top, window_.bottom, window_.left, window_.right);
  x_ = y_ = 1;
  Changed();
}

void TextScreen::ClearEol() {
  int row = window_.top + y_ - 1;
  ClearRows(row, row, window_.left + x_ - 1, window_.right);
  Changed();
}

void TextScreen::InsertLine() {
  ScrollDown(window_.top + y_ - 1, window_.bottom);
  Changed();
}

void TextScreen::DeleteLine() {
  ScrollUp(window_.top + y_ - 1, window_.bottom);
  Changed();
}

Cell TextScreen::CellAt(int x, int y) const {
  if (x < 1 || y < 1 || x > columns_ || y > kRows) return Cell{};
  return cells_[size_t{rows_[static_cast<size_t>(y - 1)]} * kMaxColumns + static_cast<size_t>(x - 1)];
}

void TextScreen::PutCell(int x, int y, Cell cell) {
  if (x < 1 || y < 1 || x > columns_ || y > kRows) return;
  At(x, y) = cell;
  Changed();
}

void TextScreen::Sound(uint16_t frequency) {
  if (frequency == 0) return;
  if (tone_ == 0) {
    ++bells_;
    Changed();
  }
  tone_ = frequency;
}

void TextScreen::SetCursorShape(CursorShape shape) {
  cursor_shape_ = shape;
  Changed();
}

void TextScreen::ClearRows(int first_row, int last_row, int left, int right) {
  const size_t width = static_cast<size_t>(right - left + 1);
  for (int y = first_row; y <= last_row; ++y) FillCells(&At(left, y), width, Blank());
}

// Rows first_row..last_row, inside the window's columns, move up one; the last is blanked.
void TextScreen::ScrollUp(int first_row, int last_row) {
  if (window_.left == 1 && window_.right == kMaxColumns) {
    uint8_t* first = rows_.data() + (first_row - 1);
    const uint8_t top = *first;
    std::memmove(first, first + 1, static_cast<size_t>(last_row - first_row));
    rows_[static_cast<size_t>(last_row - 1)] = top;
  } else {
    for (int y = first_row; y < last_row; ++y) {
      for (int x = window_.left; x <= window_.right; ++x) At(x, y) = At(x, y + 1);
    }
  }
  ClearRows(last_row, last_row, window_.left, window_.right);
}

void TextScreen::ScrollDown(int first_row, int last_row) {
  for (int y = last_row; y > first_row; --y) {
    for (int x = window_.left; x <= window_.right; ++x) At(x, y) = At(x, y - 1);
  }
  ClearRows(first_row, first_row, window_.left, window_.right);
}

}  // namespace platform
