// What a door and the console command say to each other over a line's console socket: where
// the socket is, and its messages. The socket is a SOCK_SEQPACKET one, so every message is
// one packet: a type byte, then its payload. The console passes its terminal to the door with
// the attach message (SCM_RIGHTS), and the door draws on it with the one terminal view it has.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::console_protocol {

// The longest message either side sends; a longer one is not of this protocol.
constexpr size_t kMaxMessage = 512;

enum class Type : uint8_t {
  // Console to door.
  kList = 'L',      // what the line is doing; answered with kInfo
  kAttach = 'A',    // payload: the terminal type; the terminal itself as SCM_RIGHTS
  kResized = 'W',   // the console's terminal changed its size
  kShellDone = 'S', // the shell asked for with kRunShell has ended
  // Door to console.
  kInfo = 'I',      // attached (1 byte), minutes left (4 bytes LE), the caller's name
  kAttached = 'a',  // the console's terminal is the door's screen and keyboard now
  kBusy = 'B',      // another console is attached
  kRefused = 'R',   // this peer's user may not attach
  kError = 'E',     // payload: why the attach failed
  kRunShell = 'J',  // payload: the command, empty for an interactive shell
  kDetached = 'D',  // Ctrl-] was pressed: the door goes on without the console
  kEnded = 'X',     // the door ended; its exit code (4 bytes LE)
};

// The detach key: Ctrl-].
constexpr int kDetachKey = 0x1D;

// The directory of this user's console sockets: BRINDLECOURT_CONSOLE_DIR, else
// $XDG_RUNTIME_DIR/brindlecourt, else /tmp/brindlecourt-<uid>.
std::string Directory();
std::string SocketPath(const std::string& directory, int line);
// The line number of a socket's file name ("line12.sock"), if it is one.
std::optional<int> LineOfName(std::string_view name);
// The path fits a Unix socket's address.
bool PathFits(const std::string& path);

// One message, with a descriptor passed along when fd >= 0; never blocks for long (the
// peer's queue holds far more than one message) and raises no SIGPIPE.
bool Send(int socket, Type type, std::string_view payload = {}, int fd = -1);
// One message already waiting, with the descriptor it carried (-1 if none; more than one
// are closed). 0 at the end of the connection, -1 when none is waiting or on an error, and
// -2 for a message of another protocol (too long, or empty).
struct Message {
  Type type{};
  std::string payload;
  int fd = -1;
};
int Receive(int socket, Message& message);

// Little-endian 32-bit numbers in payloads.
std::string Number(int32_t value);
int32_t NumberAt(std::string_view payload, size_t at);

}  // namespace platform::console_protocol
