// ANSI art of our own for the file display's tests: rows of shade and block glyphs placed by
// cursor moves, in colours, with sequences put where the tests want them, and the
// description record that art tools put at a file's end.
#pragma once

#include <cstddef>
#include <string>

namespace test_support {

// Rows on rows 2-22 up to `size` bytes of art, each placed by a cursor move and in a colour
// of its own, never past column 65 (where the prompt's own codes would count as lines). None
// of these codes is cut by a page point (every 1600 bytes).
void PadArt(std::string& art, size_t size);

// The art, an end-of-file mark, a comment block of `comments` lines when there are any, and
// the 128-byte record.
std::string Described(const std::string& art, size_t comments);

// A picture of three pages: a colour change cut by the first page point (1596-1602), a
// cursor move and colour cut by the second (3197-3203), and a move to column 71 of row 24
// cut by the third (4795-4802), then "the end" on row 23.
std::string ThreePageArt();

}  // namespace test_support
