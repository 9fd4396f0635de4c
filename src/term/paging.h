// The paging prompt that stops long output after a page, with the line counting that
// calls it.
#pragma once

#include <cstdint>

namespace term {

extern bool PagingOn;
extern uint8_t LineCount;   // lines since paging began, the last prompt or the last clear
extern uint8_t PageLength;  // the prompt comes when LineCount reaches it
extern uint8_t MoreColour;

// Paging off with nothing counted and no colour chosen.
void PagingStart();
void EnablePaging(uint8_t lines, uint8_t colour);
void DisablePaging();
// "More [Y/s]" until Enter, Y or S; erases itself and restores the colours around it.
void MorePrompt();
// One output line counted; the prompt comes when the count reaches the page length.
void CountLine();

}  // namespace term
