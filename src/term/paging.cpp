#include "term/paging.h"

#include <string>
#include <string_view>

#include "platform/local_console.h"
#include "platform/pc_codes.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/screen_shadow.h"
#include "term/time_watch.h"

namespace term {

bool PagingOn = false;
uint8_t LineCount = 0;
uint8_t PageLength = 0;
uint8_t MoreColour = 0;

namespace {

constexpr std::string_view kPrompt = "More [Y/s]";

struct Colours {
  uint8_t fore, back;
};

// The colours of the cell just before the cursor, which the text after the prompt goes on
// in; with no cell before it (column 1 of row 1), the door's colours as they are.
Colours ColoursBeforeCursor() {
  int x = DoorWhereX(), y = DoorWhereY();
  if (x == 1 && y == 1) return {CurFore, CurBack};
  if (x > 1) --x;
  else {
    x = 80;
    --y;
  }
  ScreenCell cell = ReadCell(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  return {cell.foreground, cell.background};
}

}  // namespace

void PagingStart() {
  PagingOn = false;
  LineCount = 0;
  PageLength = 0;
  MoreColour = 0;
}

void EnablePaging(uint8_t lines, uint8_t colour) {
  PageLength = lines;
  MoreColour = colour;
  PagingOn = true;
  LineCount = 0;
}

void DisablePaging() {
  PagingOn = false;
  PageLength = 0;
  LineCount = 0;
  MoreColour = platform::colour::kLightRed;
}

void MorePrompt() {
  Colours after = ColoursBeforeCursor();
  SetFore(MoreColour);
  SetBack(platform::colour::kBlack);
  const uint8_t x = DoorWhereX(), y = DoorWhereY();
  // On the window's last row a prompt reaching column 80 would wrap the cursor and scroll
  // both screens, leaving it standing a row up: it goes further left, to end in column 79.
  uint8_t at = x;
  if (y == platform::Screen().GetWindow().Height() && x + kPrompt.size() > 80) {
    at = static_cast<uint8_t>(80 - kPrompt.size());
    DoorGotoXY(at, y);
  }
  DoorWrite(kPrompt);
  uint8_t answer = 0;
  while (answer != platform::key::kEnter && answer != 'Y' && answer != 'S') {
    if (CheckTime()) answer = platform::UpperAZ(DoorReadKey());
  }
  DoorGotoXY(at, y);
  DoorWrite(std::string(kPrompt.size(), ' '));
  DoorGotoXY(x, y);
  if (answer == 'S') DisablePaging();
  LineCount = 0;
  SetFore(after.fore);
  SetBack(after.back);
}

void CountLine() {
  if (++LineCount == PageLength) MorePrompt();
}

}  // namespace term
