#include "platform/signals.h"

#include <signal.h>
#include <time.h>

#include <cerrno>

namespace platform {
namespace signal_detail {
volatile sig_atomic_t hangup_seen = 0;
volatile sig_atomic_t terminate_seen = 0;
}
namespace {

using signal_detail::hangup_seen;
using signal_detail::terminate_seen;

void NoteHangup(int) { hangup_seen = 1; }
void NoteTerminate(int) { terminate_seen = 1; }

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a sleeping poll must come back so that the door can act.
  action.sa_flags = 0;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallDoorSignals() {
  Install(SIGHUP, NoteHangup);
  Install(SIGTERM, NoteTerminate);
  // Ctrl+C on the terminal of a BBS run in the foreground reaches its doors too.
  Install(SIGINT, NoteTerminate);
  Install(SIGPIPE, SIG_IGN);
  // A file grown past the BBS's size limit fails its write (an error the door reports)
  // rather than ending the visit unwritten.
  Install(SIGXFSZ, SIG_IGN);
}

bool TakeHangupSignal() {
  if (!hangup_seen) return false;
  hangup_seen = 0;
  return true;
}

bool TakeTerminateSignal() {
  if (!terminate_seen) return false;
  terminate_seen = 0;
  return true;
}

void NoteEndRequest() { terminate_seen = 1; }

int SleepPoll(pollfd* fds, nfds_t count, int timeout_ms) {
  // The door's signals are held while the notes are read; ppoll lets them in only as it
  // sleeps, so one that comes in between wakes it.
  sigset_t door_signals, before;
  sigemptyset(&door_signals);
  sigaddset(&door_signals, SIGHUP);
  sigaddset(&door_signals, SIGTERM);
  sigaddset(&door_signals, SIGINT);
  sigprocmask(SIG_BLOCK, &door_signals, &before);
  int result;
  if (SignalPending()) {
    errno = EINTR;
    result = -1;
  } else {
    timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1'000'000};
    result = ppoll(fds, count, timeout_ms < 0 ? nullptr : &limit, &before);
  }
  const int saved = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
  return result;
}

}  // namespace platform
