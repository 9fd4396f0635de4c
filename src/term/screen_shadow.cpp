/*
 * Splits the local screen's cells into character and colour planes and joins them again when
 * drawing. Buffers are numbered from 1, and a null pointer from the lookup turns a save into
 * nothing and a redraw into a plain clear. A redraw for both sides goes through the door's output
 * calls, a local one straight to the console.
 */
#include "term/screen_shadow.h"

#include "platform/local_console.h"
#include "term/dual_output.h"

namespace term {

std::array<ShadowBuffer, 4> ShadowBuffers;

namespace {

ShadowBuffer* Buffer(uint8_t number) {
  return number >= 1 && number <= 4 ? &ShadowBuffers[number - 1] : nullptr;
}

}  // namespace

void ScreenShadowStart() { ShadowBuffers = {}; }

ScreenCell ReadCell(uint8_t x, uint8_t y) {
  platform::Cell cell = platform::Screen().CellAt(x, y);
  // Attribute 0x9E gives background 9, blue with the blink bit, and foreground 14.
  return {static_cast<uint8_t>(cell.attribute >> 4), static_cast<uint8_t>(cell.attribute & 0x0F), cell.character};
}

void SaveScreen(uint8_t buffer) {
  ShadowBuffer* shadow = Buffer(buffer);
  if (shadow == nullptr) return;
  for (int y = 1; y <= kShadowRows; ++y) {
    for (int x = 1; x <= kShadowColumns; ++x) {
      ScreenCell cell = ReadCell(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
      // Screen positions count from 1 and the planes from 0.
      shadow->character[y - 1][x - 1] = cell.character;
      shadow->foreground[y - 1][x - 1] = cell.foreground;
      shadow->background[y - 1][x - 1] = cell.background;
    }
  }
}

void RedrawScreen(bool local_only, uint8_t buffer) {
  platform::TextScreen& screen = platform::Screen();
  if (local_only) screen.ClearWindow();
  else DoorClrScr();
  const ShadowBuffer* shadow = Buffer(buffer);
  if (shadow == nullptr) return;
  for (int y = 1; y <= kShadowRows; ++y) {
    // Each row is positioned anew, so drawing does not depend on where the cursor stands after
    // column 80.
    if (local_only) screen.GotoXY(1, y);
    else DoorGotoXY(1, static_cast<uint8_t>(y));
    for (int x = 1; x <= kShadowColumns; ++x) {
      uint8_t background = shadow->background[y - 1][x - 1], foreground = shadow->foreground[y - 1][x - 1];
      uint8_t character = shadow->character[y - 1][x - 1];
      if (local_only) {
        // Set directly, the saved background's blink bit included.
        screen.SetAttribute(static_cast<uint8_t>((background << 4) | foreground));
        screen.WriteChar(character);
      } else {
        SetBack(background);
        SetFore(foreground);
        // The cells hold what other users' files put there (names, activity texts).
        DoorWriteForeignChar(character);
      }
    }
  }
}

}  // namespace term
