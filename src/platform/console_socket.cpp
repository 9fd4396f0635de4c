#include "platform/console_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/console_protocol.h"
#include "platform/terminal_restore.h"
#include "platform/terminal_view.h"

namespace platform::console_socket {
namespace {

namespace protocol = console_protocol;
using protocol::Type;

// Connections that have not said what they want yet. A client that says nothing holds a
// place only until the places run out: then the oldest goes, so no timer is needed.
constexpr size_t kPendingPlaces = kMaxWaits - 2;
// Connections taken at one wake, so that a flood of them cannot hold the caller up.
constexpr int kAcceptsPerWake = 32;
// Messages read from the console at one wake.
constexpr int kMessagesPerWake = 16;
constexpr size_t kMaxTerminalType = 64;

struct State {
  int line = 0;
  InfoSource info = nullptr;
  int listener = -1;
  std::string path;
  ino_t inode = 0;
  // A connection is answered only after its request is read: one closed with a message
  // unread would be reset, and the answer lost.
  struct Pending {
    int fd = -1;
    bool refused = false;  // a peer of another user
  };
  std::array<Pending, kPendingPlaces> pending{};
  size_t pending_count = 0;
  int console = -1;  // the attached console's connection
};
State state;

void Say(const std::string& reason) {
  std::string text = "No console for line " + std::to_string(state.line) + ": " + reason + "\n";
  if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Standard error is gone: the door runs headless all the same.
  }
}

// The directory of the sockets, made 0700 when it is missing; an empty text when it can be
// used, else why not.
std::string PrepareDirectory(const std::string& directory) {
  struct stat found {};
  if (lstat(directory.c_str(), &found) != 0) {
    if (errno != ENOENT) return directory + ": " + std::strerror(errno);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return directory + ": " + std::strerror(errno);
    if (lstat(directory.c_str(), &found) != 0) return directory + ": " + std::strerror(errno);
  }
  if (S_ISLNK(found.st_mode)) return directory + " is a symbolic link";
  if (!S_ISDIR(found.st_mode)) return directory + " is not a directory";
  if (found.st_uid != geteuid()) return directory + " belongs to another user";
  if ((found.st_mode & (S_IWGRP | S_IWOTH)) != 0) return directory + " can be written by other users";
  return {};
}

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// A socket at the path from before: one whose door died is removed; an empty text when the
// place is free, else why it cannot be taken.
std::string ClearOldSocket(const std::string& path) {
  struct stat found {};
  if (lstat(path.c_str(), &found) != 0) return errno == ENOENT ? std::string() : path + ": " + std::strerror(errno);
  if (!S_ISSOCK(found.st_mode)) return path + " is there and is not a socket";
  int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (probe < 0) return std::string("socket: ") + std::strerror(errno);
  sockaddr_un address = AddressOf(path);
  int connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int error = errno;
  close(probe);
  if (connected == 0) return "another door is running on this line (" + path + ")";
  if (error != ECONNREFUSED) return path + ": " + std::strerror(error);
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return path + ": " + std::strerror(errno);
  return {};
}

// The last word to a connection, if any, and the end of it. What is still unread is read
// first: a connection closed with a message unread is reset, and the last word lost.
void CloseAfterReading(int connection, std::optional<Type> last_word = std::nullopt, std::string_view payload = {}) {
  protocol::Message message;
  for (int read = 0; read < kMessagesPerWake && protocol::Receive(connection, message) == 1; ++read) {
    if (message.fd >= 0) close(message.fd);
  }
  if (last_word) protocol::Send(connection, *last_word, payload);
  close(connection);
}

void ForgetPending(size_t index) {
  std::copy(state.pending.begin() + static_cast<long>(index) + 1,
            state.pending.begin() + static_cast<long>(state.pending_count),
            state.pending.begin() + static_cast<long>(index));
  --state.pending_count;
}

void DropPending(size_t index) {
  close(state.pending[index].fd);
  ForgetPending(index);
}

bool PeerMayAttach(int connection) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == geteuid() || peer.uid == 0;
}

void AcceptConnections() {
  for (int taken = 0; taken < kAcceptsPerWake; ++taken) {
    int connection = accept4(state.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) return;
    if (state.pending_count == kPendingPlaces) DropPending(0);
    state.pending[state.pending_count++] = {connection, !PeerMayAttach(connection)};
  }
}

bool UsableTerminalType(std::string_view type) {
  if (type.empty() || type.size() > kMaxTerminalType) return false;
  return std::all_of(type.begin(), type.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '+';
  });
}

// An attach: the terminal that came with it becomes the view's. True when the connection is
// the console's from now on.
bool TakeConsole(int connection, protocol::Message& message) {
  if (state.console >= 0) {
    protocol::Send(connection, Type::kBusy);
    return false;
  }
  if (message.fd < 0) {
    protocol::Send(connection, Type::kError, "no terminal came with the request");
    return false;
  }
  if (!UsableTerminalType(message.payload)) {
    protocol::Send(connection, Type::kError, "the terminal type is not one a terminal has");
    return false;
  }
  // A console that gave up waiting (the door was busy) has gone back to its shell: the
  // door must not draw over it.
  pollfd gone{connection, 0, 0};
  if (poll(&gone, 1, 0) > 0 && (gone.revents & POLLHUP) != 0) return false;
  int terminal = message.fd;
  message.fd = -1;
  if (!terminal_view::Attach(terminal, message.payload.c_str())) {
    protocol::Send(connection, Type::kError, "the door cannot draw on this terminal (type " + message.payload + ")");
    return false;
  }
  state.console = connection;
  protocol::Send(connection, Type::kAttached);
  return true;
}

// What a connection that has not attached asked for: one request, after which it goes,
// unless it attached. True while it stays pending or is the console's now.
bool AnswerPending(int connection, bool refused) {
  protocol::Message message;
  int got = protocol::Receive(connection, message);
  if (got == -1) return errno == EAGAIN || errno == EWOULDBLOCK;
  if (got <= 0) return false;
  bool attached = false;
  if (refused) {
    protocol::Send(connection, Type::kRefused);
  } else if (message.type == Type::kList) {
    LineInfo info = state.info != nullptr ? state.info() : LineInfo{};
    std::string payload(1, state.console >= 0 ? '\1' : '\0');
    payload += protocol::Number(info.minutes_left);
    payload += info.caller;
    protocol::Send(connection, Type::kInfo, payload);
  } else if (message.type == Type::kAttach) {
    attached = TakeConsole(connection, message);
  }
  // Anything else is not a request: the connection goes.
  if (message.fd >= 0) close(message.fd);
  return attached;
}

// Where a connection is among the pending ones; kPendingPlaces when it is not.
size_t PendingIndex(int connection) {
  for (size_t i = 0; i < state.pending_count; ++i) {
    if (state.pending[i].fd == connection) return i;
  }
  return kPendingPlaces;
}

// The attached console's messages; the console goes when it hangs up or says nonsense.
void AnswerConsole() {
  for (int read = 0; read < kMessagesPerWake && state.console >= 0; ++read) {
    protocol::Message message;
    int got = protocol::Receive(state.console, message);
    if (got == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (message.fd >= 0) close(message.fd);
    if (got <= 0) {
      Detach();
      return;
    }
    if (message.type == Type::kResized) terminal_view::DrawNow();
  }
}

}  // namespace

void Start(int line, InfoSource info) {
  if (state.listener >= 0) return;
  state.line = line;
  state.info = info;
  std::string directory = protocol::Directory();
  std::string path = protocol::SocketPath(directory, line);
  if (!protocol::PathFits(path)) {
    Say("the socket's path is longer than a Unix socket allows (" + std::to_string(path.size()) + " bytes, at most " +
        std::to_string(sizeof(sockaddr_un::sun_path) - 1) + "): " + path);
    return;
  }
  std::string reason = PrepareDirectory(directory);
  if (reason.empty()) reason = ClearOldSocket(path);
  if (!reason.empty()) {
    Say(reason);
    return;
  }
  int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    Say(std::string("socket: ") + std::strerror(errno));
    return;
  }
  sockaddr_un address = AddressOf(path);
  mode_t before = umask(077);
  int bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int error = errno;
  umask(before);
  struct stat made {};
  if (bound != 0 || listen(listener, 16) != 0 || lstat(path.c_str(), &made) != 0) {
    if (bound == 0) error = errno;
    close(listener);
    if (bound == 0) unlink(path.c_str());
    Say(path + ": " + std::strerror(error));
    return;
  }
  state.listener = listener;
  state.path = path;
  state.inode = made.st_ino;
  terminal_restore::RemoveAtEnd(state.path.c_str());
}

bool Listening() { return state.listener >= 0; }
bool Attached() { return state.console >= 0; }

nfds_t AddWaits(pollfd* fds) {
  if (state.listener < 0) return 0;
  nfds_t count = 0;
  fds[count++] = {state.listener, POLLIN, 0};
  if (state.console >= 0) fds[count++] = {state.console, POLLIN, 0};
  for (size_t i = 0; i < state.pending_count; ++i) fds[count++] = {state.pending[i].fd, POLLIN, 0};
  return count;
}

void Serve(const pollfd* fds, nfds_t count) {
  // The connections that woke the sleep; the set changes as they are answered.
  std::array<int, kMaxWaits> ready{};
  size_t ready_count = 0;
  bool listener_ready = false;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == state.listener) listener_ready = true;
    else ready[ready_count++] = fds[i].fd;
  }
  for (size_t i = 0; i < ready_count; ++i) {
    int connection = ready[i];
    if (connection == state.console) {
      AnswerConsole();
      continue;
    }
    size_t index = PendingIndex(connection);
    if (index == kPendingPlaces) continue;  // already gone
    bool stays = AnswerPending(connection, state.pending[index].refused);
    if (connection == state.console) {
      ForgetPending(index);  // it is the console's connection now
    } else if (!stays) {
      ForgetPending(index);
      CloseAfterReading(connection);
    }
  }
  if (listener_ready) AcceptConnections();
}

void Detach() {
  if (state.console < 0) return;
  terminal_view::Stop();
  CloseAfterReading(state.console, Type::kDetached);
  state.console = -1;
}

bool RunShell(std::string_view command) {
  if (state.console < 0 || !protocol::Send(state.console, Type::kRunShell, command)) return false;
  for (;;) {
    pollfd waiting{state.console, POLLIN, 0};
    if (poll(&waiting, 1, -1) < 0) continue;  // a signal: the shell is still running
    protocol::Message message;
    int got = protocol::Receive(state.console, message);
    if (message.fd >= 0) close(message.fd);
    if (got == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) {
      // The console went while the shell ran: its terminal is not the door's to draw on.
      Detach();
      return true;
    }
    if (message.type == Type::kShellDone) return true;
  }
}

void Stop(int exit_code) {
  if (state.console >= 0) {
    terminal_view::Stop();
    CloseAfterReading(state.console, Type::kEnded, protocol::Number(exit_code));
    state.console = -1;
  }
  while (state.pending_count > 0) DropPending(state.pending_count - 1);
  if (state.listener < 0) return;
  close(state.listener);
  state.listener = -1;
  // Only the socket this door made: a later door may have put its own in its place.
  struct stat found {};
  if (lstat(state.path.c_str(), &found) == 0 && found.st_ino == state.inode) unlink(state.path.c_str());
  terminal_restore::RemoveAtEnd(nullptr);
}

}  // namespace platform::console_socket
