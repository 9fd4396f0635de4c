#include "term/screen_shadow.h"

#include "platform/local_console.h"

namespace term {

ScreenCell ReadCell(uint8_t x, uint8_t y) {
  platform::Cell cell = platform::Screen().CellAt(x, y);
  return {static_cast<uint8_t>(cell.attribute >> 4), static_cast<uint8_t>(cell.attribute & 0x0F), cell.character};
}

}  // namespace term
