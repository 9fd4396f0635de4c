// The signals a BBS sends a running door. The handlers only note them; the door acts on
// them at its next poll or send, where ending the visit in order is safe.
#pragma once

namespace platform {

// SIGHUP and SIGTERM noted, SIGPIPE ignored (a failed send is carrier loss, not death).
void InstallDoorSignals();
// Whether the signal came since the last call; each call takes the note away.
bool TakeHangupSignal();
bool TakeTerminateSignal();
// A signal has been noted and not yet taken: a sleeping door must wake for it.
bool SignalPending();

}  // namespace platform
