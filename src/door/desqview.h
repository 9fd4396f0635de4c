// The multitasker the door gives its idle time to, when one is there.
#pragma once

#include <cstdint>

namespace door {

extern bool DesqviewPresent;
extern uint8_t DesqviewMajor;  // only meaningful when present
extern uint8_t DesqviewMinor;

// The presence test, once at start-up: a set-date request with a date DOS refuses, which a
// multitasker answers with its version.
void DesqviewDetect();
// Gives up the rest of the time slice; nothing when no multitasker is there.
void DesqviewPause();
void DesqviewApiCall(uint16_t function);

}  // namespace door
