// The time-left and inactivity watch: its state, which the drop-file reader starts at the
// minute the visit began.
#pragma once

#include <cstdint>

namespace time_watch {

extern uint8_t LastMinute;          // clock minute at which time left was last counted down
extern uint8_t LastActivityMinute;  // clock minute of the last poll that found a key
extern bool TimeWarned;
extern bool IdleWarnDue;
extern bool IdleWarned;

}  // namespace time_watch
