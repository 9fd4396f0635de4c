#include "platform/multitasker.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/console_socket.h"
#include "platform/local_console.h"
#include "platform/signals.h"
#include "platform/terminal_view.h"

namespace platform {
namespace idle_detail {
int empty_polls = 0;
}

namespace {

constexpr int kEmptyPollsBeforeSleep = 2;

// The host: no multitasker, and a sleep in poll() when the door is idle.
class HostMultitasker final : public Multitasker {
 public:
  void DosRequest(Registers& registers) override { registers.set_al(0xFF); }
  void ApiRequest(Registers&) override {}
  void Idle() override;
};

// Milliseconds until the minute of the time of day changes, the only timed event of a
// waiting door (the minute tick, the warnings, the inactivity watch).
int MillisecondsToNextMinute() {
  TimeOfDay now = HostClock().Time();
  // Never below a short nap: in a leap second (second 60) the sum is not positive, and a
  // negative timeout would be a sleep without end.
  return std::max((59 - now.second) * 1000 + (100 - now.hundredths) * 10, 10);
}

// The shorter of two limits, where -1 is none.
int Shorter(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

bool SomethingWaiting(Keyboard& keys, FossilDriver& link) {
  return keys.Buffered() || link.HasBufferedInput() || SignalPending();
}

void HostMultitasker::Idle() { SleepUntilKey(true); }

HostMultitasker host;
Multitasker* current = &host;

}  // namespace

Multitasker& TheMultitasker() { return *current; }

void SleepUntilKey(bool caller) {
  Keyboard& keys = Keys();
  FossilDriver& link = Fossil();
  if (caller && SomethingWaiting(keys, link)) return;
  terminal_view::DrawNow();
  // The field editor's keyboard may hold bytes of a key not yet whole: it looks again.
  if (!caller && keys.Buffered()) return;
  // Without the caller the field is the sysop's alone; what the door sent before it goes
  // out now all the same.
  link.PushOutput();
  // The push may have found the caller gone (a peer that stopped reading), and a signal
  // may have come while it waited for room.
  if (caller && SomethingWaiting(keys, link)) return;
  const int timeout = caller ? Shorter(Shorter(MillisecondsToNextMinute(), keys.PollTimeoutMs()), link.MaxSleepMs())
                             : keys.PollTimeoutMs();
  pollfd fds[2 + console_socket::kMaxWaits] = {{keys.WaitDescriptor(), POLLIN, 0},
                                               {caller ? link.WaitDescriptor() : -1, POLLIN, 0}};
  const nfds_t consoles = console_socket::AddWaits(fds + 2);
  // A signal ends the sleep early (EINTR) and is acted on at the next poll.
  SleepPoll(fds, 2 + consoles, timeout);
  NoteKeyboardWake(keys, fds[0].revents);
  console_socket::Serve(fds + 2, consoles);
}

void UseMultitasker(Multitasker* multitasker) { current = multitasker ? multitasker : &host; }

void NoteEmptyPoll() {
  if (++idle_detail::empty_polls < kEmptyPollsBeforeSleep) return;
  idle_detail::empty_polls = 0;
  current->Idle();
}

}  // namespace platform
