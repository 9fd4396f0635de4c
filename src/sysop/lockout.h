// The sysop's lock-out of the caller, from Alt+L or a security level of 0.
#pragma once

namespace sysop {

// Tells the caller, takes the caller's access away (security 0), logs it and hangs up.
[[noreturn]] void DoorLockout();

}  // namespace sysop
