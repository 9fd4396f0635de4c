/*
 * Plays the door's output into a grid of cells, so that a test can compare what the caller would
 * see. Feed sorts the bytes: text goes through Put, and a 16h code gathers in pending_ until it is
 * whole and Command carries it out. Cursor, colour and pending_ last from one Feed to the next, so
 * output may be cut anywhere. Positions count from 0 inside and from 1 in Cell and RowText.
 */
#include "e2e/avatar_screen.h"

#include "e2e/who_online.h"
#include "platform/cp437.h"

namespace e2e {
namespace {

constexpr uint8_t kClearScreen = 0x0C, kCommand = 0x16;
constexpr uint8_t kSetAttribute = 0x01, kClearEol = 0x07, kMoveCursor = 0x08;

// Bytes after 16h that each code takes, the code included.
size_t CommandLength(uint8_t code) {
  switch (code) {
    case kSetAttribute: return 2;
    case kClearEol: return 1;
    case kMoveCursor: return 3;
    default: return 0;
  }
}

}  // namespace

AvatarScreen::AvatarScreen() {
  for (auto& row : cells_) row.fill(Glyph{});
}

void AvatarScreen::NoteFault(const std::string& what) {
  if (fault_.empty()) fault_ = what + " at byte " + std::to_string(offset_);
}

void AvatarScreen::ClearFrom(int x, int y, int to_x) {
  for (int column = x; column < to_x; ++column) cells_[static_cast<size_t>(y)][static_cast<size_t>(column)] = {' ', attribute_};
}

void AvatarScreen::NextRow() {
  if (y_ < kRows - 1) {
    ++y_;
    return;
  }
  // On the last row the screen scrolls instead: the top row is lost and y_ stays.
  for (int row = 0; row < kRows - 1; ++row) cells_[static_cast<size_t>(row)] = cells_[static_cast<size_t>(row + 1)];
  ClearFrom(0, kRows - 1, kColumns);
}

void AvatarScreen::Put(uint8_t character) {
  cells_[static_cast<size_t>(y_)][static_cast<size_t>(x_)] = {character, attribute_};
  if (++x_ == kColumns) {
    x_ = 0;
    NextRow();
  }
}

void AvatarScreen::Command(uint8_t code) {
  switch (code) {
    case kSetAttribute:
      attribute_ = static_cast<uint8_t>(pending_[2]);
      break;
    case kClearEol:
      ClearFrom(x_, y_, kColumns);
      break;
    case kMoveCursor: {
      int row = static_cast<uint8_t>(pending_[2]), column = static_cast<uint8_t>(pending_[3]);
      // Checked before the move, as x_ and y_ index the grid directly. Row 24, column 80 becomes
      // y_ 23, x_ 79; row 0 or 25 leaves the cursor where it was.
      if (row < 1 || row > kRows || column < 1 || column > kColumns) {
        NoteFault("cursor move to row " + std::to_string(row) + " column " + std::to_string(column));
        break;
      }
      y_ = row - 1;
      x_ = column - 1;
      break;
    }
  }
}

void AvatarScreen::Feed(std::string_view bytes) {
  for (char c : bytes) {
    uint8_t byte = static_cast<uint8_t>(c);
    ++offset_;
    // Comes before the switch because a parameter can look like a control byte: in 16h 08h 05h 0Ah
    // the 0Ah is column 10, not a line feed. The code is whole at length + 1 bytes, here 4, as
    // pending_ also holds the 16h.
    if (!pending_.empty()) {
      pending_ += c;
      uint8_t code = static_cast<uint8_t>(pending_[1]);
      size_t length = CommandLength(code);
      if (length == 0) {
        NoteFault("unknown code 16h " + std::to_string(code));
        pending_.clear();
      } else if (pending_.size() == length + 1) {
        Command(code);
        pending_.clear();
      }
      continue;
    }
    switch (byte) {
      case kCommand: pending_.assign(1, c); break;
      case kClearScreen:
        for (int row = 0; row < kRows; ++row) ClearFrom(0, row, kColumns);
        x_ = y_ = 0;
        break;
      case '\r': x_ = 0; break;
      case '\n': NextRow(); break;
      case '\b': if (x_ > 0) --x_; break;
      default:
        if (byte < 0x20) NoteFault("control byte " + std::to_string(byte));
        else Put(byte);
    }
  }
}

test_support::CallerCell AvatarScreen::Cell(int x, int y) const {
  const Glyph& glyph = cells_[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)];
  test_support::CallerCell cell;
  cell.code_point = glyph.character < 0x80 ? glyph.character : platform::Cp437ToUnicode(glyph.character);
  // Attribute 9Eh gives foreground 14, background 1 and blink.
  cell.foreground = glyph.attribute & 0x0F;
  cell.background = (glyph.attribute >> 4) & 0x07;
  cell.blink = (glyph.attribute & 0x80) != 0;
  return cell;
}

std::string AvatarScreen::RowText(int y) const {
  std::string row;
  for (const Glyph& glyph : cells_[static_cast<size_t>(y - 1)]) row += static_cast<char>(glyph.character);
  return Utf8(row);
}

}  // namespace e2e
