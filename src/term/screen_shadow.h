// The local screen read back, and four shadow buffers of it: the sysop's functions save the
// screen before they take it over and draw it again afterwards, to both sides or to the
// local screen only. The local screen is the model of what both sides see, since
// everything sent to the caller is mirrored there.
#pragma once

#include <array>
#include <cstdint>

namespace term {

struct ScreenCell {
  uint8_t background;  // attribute bits 4-7 (bit 3 of this number is blink)
  uint8_t foreground;  // attribute bits 0-3
  uint8_t character;
};

// Column 1-80, row 1-25 of the local screen.
ScreenCell ReadCell(uint8_t x, uint8_t y);

constexpr int kShadowRows = 23;
constexpr int kShadowColumns = 80;

// Rows 1-23 of the screen in three planes.
struct ShadowBuffer {
  std::array<std::array<uint8_t, kShadowColumns>, kShadowRows> character{}, foreground{}, background{};
};

// Buffer 1 the chat, 2 the DOS shell, 3 the file display, 4 the security box.
extern std::array<ShadowBuffer, 4> ShadowBuffers;

// Empties the four buffers.
void ScreenShadowStart();

// Copies rows 1-23 of the local screen into the buffer; a number outside 1-4 does nothing.
void SaveScreen(uint8_t buffer);
// Clears and draws the buffer again, on the local screen only or on both sides; a number
// outside 1-4 only clears. The cursor ends after the last cell, in that cell's colours.
void RedrawScreen(bool local_only, uint8_t buffer);

}  // namespace term
