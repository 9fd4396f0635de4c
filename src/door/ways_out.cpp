#include "door/ways_out.h"

#include <algorithm>

#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/local_console.h"
#include "platform/record_bytes.h"
#include "platform/signals.h"
#include "platform/way_out.h"

namespace door {

uint16_t StoredTimeLeft(int32_t time_left) {
  return static_cast<uint16_t>(std::clamp<int32_t>(time_left, 0, 65535));
}

void DoorExit() {
  platform::PutWord(ExitInfo.bytes, exit_info::kTimeLeft, StoredTimeLeft(Session.TimeLeft));
  WriteBackExitInfo();
  RemoveUserDoes();
  if (Session.RemoteActive) FossilDeinit();
  platform::EndProgram(1);
}

void CarrierLost() {
  platform::SysopNotice("Carrier lost, returning to board...");
  DoorExit();
}

void DoorHangup() {
  if (Session.RemoteActive) {
    FossilSetDtr(false);
    TickDelay(200);
    FossilSetDtr(true);
  }
  DoorExit();
}

void ActOnNotedSignals() {
  if (platform::TakeHangupSignal()) CarrierLost();
  if (platform::TakeTerminateSignal()) DoorExit();
}

}  // namespace door
