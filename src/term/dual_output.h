// Everything the caller is to see goes out here, to the caller's link and to the local
// screen at once. Colours, clears and cursor moves act on the local console directly and
// go to the caller as ANSI or AVATAR codes, never onto the local screen.
#pragma once

#include <cstdint>
#include <string>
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
// Text from files other users can influence (names, activity texts, a screen drawn again):
// raw on the local screen, to the caller with each byte his terminal's emulation would act
// on shown as a small square, so that it cannot clear, move or forge his screen.
void DoorWriteForeign(std::string_view text);
void DoorWriteForeignChar(uint8_t ch);
// The text with every byte below 20h as that square: for a text the BBS shows a user of
// another line, whose emulation is not known.
std::string HarmlessForAnyReader(std::string_view text);
void SetFore(uint8_t colour);
void SetBack(uint8_t colour);
void DoorClrScr();
void DoorClrEol();
void DoorGotoXY(uint8_t x, uint8_t y);
uint8_t DoorWhereX();
uint8_t DoorWhereY();

// The terminal of an ANSI caller, as the driver's setting names it or as it answered at the
// start: whether it speaks UTF-8, and whether it wraps at once after column 80 (a PC-style
// terminal) or holds the cursor there until the next character (an xterm-style one). An
// AVATAR caller's terminal is PC-style whatever is given. The column is where the
// caller's cursor stands now, when it is known. The driver is told how to carry characters.
void UseCallerTerminal(bool utf8, bool wraps_at_once, uint8_t column = 1);
// The name of the emulation the caller gets: "ansi", "ansi-vt", "ansi-utf8", ... "avatar".
std::string_view CallerEmulationName();

}  // namespace term
