// The signals a BBS sends a running door. The handlers only note them; the door acts on
// them at its next poll or send, where ending the visit in order is safe.
#pragma once

#include <poll.h>

#include <csignal>

namespace platform {

// SIGHUP noted as the line dropping, SIGTERM and SIGINT as the end of the visit; SIGPIPE
// ignored (a failed send is carrier loss, not death), as is SIGXFSZ (a failed write).
void InstallDoorSignals();
// Whether the signal came since the last call; each call takes the note away.
bool TakeHangupSignal();
bool TakeTerminateSignal();
// The sysop asked for the end where the door could not act on it at once (the exit key
// during the wait for a caller): noted as a terminate signal, and acted on as one.
void NoteEndRequest();
namespace signal_detail {
extern volatile sig_atomic_t hangup_seen;
extern volatile sig_atomic_t terminate_seen;
}
// A signal has been noted and not yet taken; cheap enough for every character sent. It is
// read from the notes themselves, which only their handlers set and only a take clears.
inline bool SignalPending() { return signal_detail::hangup_seen != 0 || signal_detail::terminate_seen != 0; }

// poll() for a door that sleeps until input comes, except that a signal already noted, or
// one that arrives as the sleep begins, ends it at once (-1, EINTR) instead of being seen
// only at the next input or timeout.
int SleepPoll(pollfd* fds, nfds_t count, int timeout_ms);

}  // namespace platform
