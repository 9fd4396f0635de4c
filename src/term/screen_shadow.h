// The local screen read back: the model of what both sides see, since everything sent to
// the caller is mirrored there.
#pragma once

#include <cstdint>

namespace term {

struct ScreenCell {
  uint8_t background;  // attribute bits 4-7 (bit 3 of this number is blink)
  uint8_t foreground;  // attribute bits 0-3
  uint8_t character;
};

// Column 1-80, row 1-25 of the local screen.
ScreenCell ReadCell(uint8_t x, uint8_t y);

}  // namespace term
