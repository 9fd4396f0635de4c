// How the benchmarks set up the door's side of a visit: a remote ANSI caller on COM1 at a
// descriptor, and a time watch that stays quiet while the benchmark runs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/clock.h"
#include "term/time_watch.h"

namespace bench {

// A remote ANSI caller on COM1 whose driver setting names `fd`, as a BBS hands a line over;
// true when the driver answered the init request. The driver closes the descriptor at
// deinit, as it does with any link it was handed.
inline bool StartRemoteAnsiCaller(int fd) {
  door::Session.RemoteActive = true;
  door::Session.Baud = 9600;
  door::Session.AnsiMode = true;
  door::Session.ComPort = 0;
  setenv("FOSSIL_COM1", ("fd:" + std::to_string(fd)).c_str(), 1);
  return door::FossilInit();
}

inline std::string NoDriverAt(int fd) {
  return "the FOSSIL driver did not answer the init request for fd:" + std::to_string(fd);
}

// 1000 minutes left and the time and inactivity watch at the clock's minute, so that
// neither speaks up or ends the visit during a measurement.
inline void QuietTimeWatch() {
  door::Session.TimeLeft = 1000;
  const uint8_t minute = platform::TheClock().Time().minute;
  term::LastMinute = minute;
  term::LastActivityMinute = minute;
}

}  // namespace bench
