// The multitasker the door gives its idle time to, when one is there.
#pragma once

#include <cstdint>

namespace door {

extern bool DesqviewPresent;
extern uint8_t DesqviewMajor;  // only meaningful when present
extern uint8_t DesqviewMinor;

}  // namespace door
