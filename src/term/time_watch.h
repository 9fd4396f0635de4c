// The time-left and inactivity watch, run on every key poll: minutes counted down, the
// warnings, and the end of a visit whose time is over or whose caller has gone quiet.
#pragma once

#include <cstdint>

namespace term {

extern uint8_t LastMinute;          // clock minute at which time left was last counted down
extern uint8_t LastActivityMinute;  // clock minute of the last poll that found a key
extern bool TimeWarned;             // a 2- or 1-minute warning shown since the last tick
extern bool IdleWarnDue;
extern bool IdleWarned;

// The watch's start values: the clock's minute is the last one counted and the last one
// with a key, no warning shown.
void TimeWatchStart();

// Whether a key is waiting on either side; may end the visit instead of returning.
bool CheckTime();
// The part of the watch that goes on while output waits for room on the link: the minute
// tick and the time left (which may end the visit); keys and inactivity wait for the output.
void WatchTimeWhileSending();

}  // namespace term
