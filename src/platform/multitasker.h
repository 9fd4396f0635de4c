// The multitasker the door runs under. Linux has none: its presence test answers "absent"
// and nothing is asked of it. The door's idle time is still given back: when the door polls
// for keys again and again with nothing waiting and nothing sent in between, the stand-in
// brings the sysop's screen up to date and sleeps in the kernel until a key or a caller's
// byte comes, a signal arrives or the clock's minute changes.
#pragma once

#include "platform/fossil_driver.h"

namespace platform {

class Multitasker {
 public:
  virtual ~Multitasker() = default;
  // DOS services (interrupt 21h), where a multitasker answers its presence test.
  virtual void DosRequest(Registers& registers) = 0;
  // The multitasker's programming interface (interrupt 15h).
  virtual void ApiRequest(Registers& registers) = 0;
  // The door found nothing waiting twice in a row with nothing sent in between.
  virtual void Idle() = 0;
};

Multitasker& TheMultitasker();
// Puts another in place (a test's); null puts back the host's.
void UseMultitasker(Multitasker* multitasker);

namespace idle_detail {
extern int empty_polls;
}

// The one sleep of a door waiting for a key. The sysop's view is drawn and what was sent
// to the caller is pushed out; then the door sleeps in the kernel until a key comes, a
// signal arrives or the keyboard's own limit passes, and with `caller` also until a byte
// from the caller, the line's limit or the next minute. Every wait reaches it: DoorGetKey,
// the line input, the chat and the More prompt through the host's Idle after their empty
// polls, the field editor (the local keyboard alone, no watches) without the caller.
void SleepUntilKey(bool caller);

// The door's waits report each poll that found nothing, and everything they send or
// receive; two empty polls with nothing between them make the multitasker idle.
void NoteEmptyPoll();
inline void NoteActivity() { idle_detail::empty_polls = 0; }

}  // namespace platform
