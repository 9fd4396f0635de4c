/*
 * Builds art byte by byte so that chosen sequences fall across page points, and can append a SAUCE
 * description. ThreePageArt alternates padding to a set size with the sequence to be cut there.
 */
#include "support/own_art.h"

#include <algorithm>

namespace test_support {

void PadArt(std::string& art, size_t size) {
  int row = 2 + static_cast<int>(art.size() / 97 % 21);
  while (art.size() < size) {
    const size_t left = size - art.size();
    // A row's two codes take at most 14 bytes, so more than 24 leaves room for glyphs after them.
    if (left > 24) {
      std::string start = "\x1b[" + std::to_string(row) + ";1H\x1b[" + (row % 2 ? "1;" : "0;") +
                          std::to_string(31 + row % 7) + "m";
      const size_t page_point = (art.size() / 1600 + 1) * 1600;
      // At 1590 bytes, 14 bytes of codes would cross 1600, so ten blocks fill the page first.
      if (art.size() + start.size() > page_point) art.append(page_point - art.size(), '\xDB');
      art += start;
      art.append(std::min<size_t>(40, left - start.size()), static_cast<char>(0xB0 + row % 3));
      row = row == 22 ? 2 : row + 1;
    } else {
      art.append(left, '\xDB');
    }
  }
}

std::string Described(const std::string& art, size_t comments) {
  std::string file = art + "\x1a";
  if (comments > 0) {
    file += "COMNT";
    for (size_t i = 0; i < comments; ++i) {
      std::string line = "comment line " + std::to_string(i);
      // Comment lines have a fixed width of 64 and no line ends.
      file += line.append(64 - line.size(), ' ');
    }
  }
  // The title is padded to 35 characters and the author to 20, since the fields are found by
  // position.
  std::string record = "SAUCE00" "Courtyard at night" + std::string(17, ' ') + "Test Artist" + std::string(9, ' ');
  record.resize(128, ' ');
  record[104] = static_cast<char>(comments);
  return file + record;
}

std::string ThreePageArt() {
  std::string art = "\x1b[1;1H\x1b[1;37mThe courtyard";
  // Four bytes remain before 1600, so ESC[1; ends the first page and 33m opens the second.
  PadArt(art, 1596);
  art += "\x1b[1;33m";
  art += "gold";
  PadArt(art, 3197);
  art += "\x1b[5;10H\x1b[0;36m";
  art += "HERE";
  PadArt(art, 4795);
  art += "\x1b[24;71H";
  art += "\x1b[23;1H\x1b[0;32mthe end";
  return art;
}

}  // namespace test_support
