#include "platform/signals.h"

#include <signal.h>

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
  Install(SIGPIPE, SIG_IGN);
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

}  // namespace platform
