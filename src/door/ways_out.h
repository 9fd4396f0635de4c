// The ways a started visit ends. None returns: each ends the program through DoorExit,
// which writes the caller's record back for the BBS.
#pragma once

#include <cstdint>

#include "platform/signals.h"

namespace door {

// The time left stored in EXITINFO.BBS and the record written back, the activity file
// removed, the driver released, exit code 1.
[[noreturn]] void DoorExit();
// "Carrier lost, returning to board..." for the sysop, then DoorExit.
[[noreturn]] void CarrierLost();
// Drops the caller's line, then DoorExit.
[[noreturn]] void DoorHangup();

// A hang-up signal from the BBS is carrier loss, a terminate signal the orderly end; both
// are acted on here, at a poll or a send, never in the signal handler.
void ActOnNotedSignals();
inline void ActOnSignals() {
  if (platform::SignalPending()) ActOnNotedSignals();
}

}  // namespace door
