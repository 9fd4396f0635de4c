/*
 * Tells the caller, zeroes the security level and logs it, all before the hang-up, because that
 * last call does not return.
 */
#include "sysop/lockout.h"

#include "door/exit_info.h"
#include "door/system_log.h"
#include "door/ways_out.h"
#include "platform/pc_codes.h"
#include "term/dual_output.h"

namespace sysop {

void DoorLockout() {
  term::SetFore(platform::colour::kLightRed);
  term::DoorWriteLn(" ** Locking out User");
  door::SetExitInfoSecurity(0);
  term::DoorWriteLn(" ** Locking out completed, Hanging Up!");
  door::WriteLog("User disconnected after lockout message");
  door::DoorHangup();
}

}  // namespace sysop
