// The console socket of a headless door: a sysop's console command attaches to it, and its
// terminal becomes the door's local screen and keyboard until it detaches. Nothing here
// runs while nobody connects: the socket is one more descriptor in the door's idle sleep.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::console_socket {

// What the console command's list shows of the line.
struct LineInfo {
  std::string caller;
  int32_t minutes_left = 0;
};
using InfoSource = LineInfo (*)();

// Listens on the line's socket; when it cannot, the reason goes to standard error and the
// door runs headless without one.
void Start(int line, InfoSource info);
bool Listening();
// A console is attached.
bool Attached();

// The descriptors a sleeping door waits on besides its keys and link, added to `fds`; how
// many there are (at most kMaxWaits).
constexpr nfds_t kMaxWaits = 9;
nfds_t AddWaits(pollfd* fds);
// After the sleep: what arrived on them is answered; never blocks.
void Serve(const pollfd* fds, nfds_t count);

// Gives the console's terminal back and tells the console; the door goes on headless.
void Detach();
// The console runs the shell (or the command) on its terminal, with job control, and the
// door waits until it ends. False when no console is attached.
bool RunShell(std::string_view command);

// The door ends with this code: an attached console is told, and the socket is removed.
void Stop(int exit_code);

}  // namespace platform::console_socket
