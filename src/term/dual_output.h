// Everything the caller is to see goes out here, to the caller's link and to the local
// screen at once. Colours, clears and cursor moves act on the local console directly and
// go to the caller as ANSI or AVATAR codes, never onto the local screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace term {

extern bool LocalEchoOff;  // output to the caller only
extern uint8_t CurFore;    // the colour last given to SetFore
extern uint8_t CurBack;    // the colour last given to SetBack
extern uint8_t DoorAttr;   // the door's own copy of the local text attribute

// Local echo on, the door's first colours (white on blue) and a local attribute of 0.
void DualOutputStart();

void DoorWriteChar(uint8_t ch);
void DoorWrite(std::string_view text);
void DoorWriteLn(std::string_view text);
void SetFore(uint8_t colour);
void SetBack(uint8_t colour);
void DoorClrScr();
void DoorClrEol();
void DoorGotoXY(uint8_t x, uint8_t y);
uint8_t DoorWhereX();
uint8_t DoorWhereY();

}  // namespace term
