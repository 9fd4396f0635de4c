/*
 * Sets the security word of the exit record to 0, tells both sides and logs it; the hang-up comes
 * last, after record and log.
 */
#include "term/lockout.h"

#include "door/drop_files.h"
#include "door/system_log.h"
#include "door/ways_out.h"
#include "platform/record_bytes.h"
#include "term/dual_output.h"

namespace term {

void DoorLockout() {
  term::SetFore(12);
  term::DoorWriteLn(" ** Locking out User");
  platform::PutWord(door::ExitInfo.bytes, door::exit_info::kSecurity, 0);
  term::DoorWriteLn(" ** Locking out completed, Hanging Up!");
  door::WriteLog("User disconnected after lockout message");
  door::DoorHangup();
}

}  // namespace term
