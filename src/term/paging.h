// The paging state: whether output lines are counted, and when "More [Y/s]" comes.
#pragma once

#include <cstdint>

namespace term {

extern bool PagingOn;
extern uint8_t LineCount;   // lines since paging began, the last prompt or the last clear
extern uint8_t PageLength;  // the prompt comes when LineCount reaches it
extern uint8_t MoreColour;

}  // namespace term
