// The orderly end of a visit, through which every way out of a started door passes.
#pragma once

#include <cstdint>

namespace door {

// The caller's time left stored in EXITINFO.BBS and the record written back, the
// activity file removed, exit code 1.
[[noreturn]] void DoorExit();

// The time left as the record's unsigned 16-bit word holds it: the sysop's time keys move
// it without bounds, so it is clamped rather than wrapped.
uint16_t StoredTimeLeft(int32_t time_left);

}  // namespace door
