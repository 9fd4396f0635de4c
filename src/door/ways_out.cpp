/*
 * Funnels carrier loss, hang-up and termination into one closing sequence, which stores the time
 * left before it writes the caller's record back.
 */
#include "door/ways_out.h"

#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/local_console.h"
#include "platform/signals.h"
#include "platform/way_out.h"

namespace door {

void DoorExit() {
  SetExitInfoTimeLeft(Session.TimeLeft);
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
  // With both signals noted the hang-up wins, since CarrierLost does not return to the second
  // test.
  if (platform::TakeHangupSignal()) CarrierLost();
  if (platform::TakeTerminateSignal()) DoorExit();
}

}  // namespace door
