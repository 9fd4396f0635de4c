// The caller's end of the link as the operating system sees it: a descriptor the BBS handed
// over, a serial device, or a TCP connection taken from a listening socket. It opens and
// closes, puts a terminal in raw mode for the visit, and moves bytes without ever waiting
// inside a read or write; every wait is a poll the caller asks for.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/caller_link.h"

namespace platform {

// What a FOSSIL_COM<n> setting names.
struct LinkSetting {
  enum class Kind { kDescriptor, kDevice, kListen };
  Kind kind = Kind::kDescriptor;
  int descriptor = -1;  // kDescriptor
  std::string path;     // kDevice: an absolute path
  std::string address;  // kListen: numeric IPv4 or IPv6 (without brackets)
  uint16_t port = 0;    // kListen
  bool telnet = false;
  CallerTerminal terminal = CallerTerminal::kBbs;
  bool operator==(const LinkSetting&) const = default;
};

// COM ports a door can name: MODEM.RA keeps the port in a byte, counted from 1, so a 0
// there is port 256.
constexpr int kLastComPort = 256;
// The driver's setting for COM port `com` (counted from 1): the variable FOSSIL_COM<com>,
// found as every DOS variable is, whatever the case of its letters; empty when unset.
std::string LinkSettingText(int com);

// "fd:N", "fd:N:telnet", "/dev/...", "listen:ADDRESS:PORT", "listen:[IPV6]:PORT", the fd and
// listen forms optionally with ":telnet", and each optionally ending in the caller's
// terminal (":bbs", ":vt", ":utf8", ":auto"); nullopt for anything else, with the reason
// in `why` when it is given.
std::optional<LinkSetting> ParseLinkSetting(std::string_view text, std::string* why = nullptr);

class LinkEndpoint {
 public:
  LinkEndpoint() = default;
  LinkEndpoint(const LinkEndpoint&) = delete;
  LinkEndpoint& operator=(const LinkEndpoint&) = delete;
  ~LinkEndpoint() { Close(); }

  // Opens what the setting names; false when it cannot be used. A listen setting waits
  // here for one connection, saying so on the local screen; the sysop's exit key or a
  // signal ends the wait with false and the end noted (TakeTerminateSignal and the like).
  // Why it could not be used goes to `why` when it is given.
  bool Open(const LinkSetting& setting, std::string* why = nullptr);
  // Gives a terminal its own settings back and closes the descriptor.
  void Close();

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  bool is_terminal() const { return kind_ == Kind::kTerminal; }
  bool is_socket() const { return kind_ == Kind::kSocket; }
  bool has_modem_status() const { return modem_control_; }

  // Takes what has arrived, up to `size` bytes: the count, 0 when nothing is waiting, -1
  // when the other end is gone (end of file, a reset, an error).
  ssize_t Read(char* buffer, size_t size);
  // Hands bytes to the kernel as far as it takes them now: the count (0 when it takes
  // none), -1 when the write failed.
  ssize_t Write(const char* data, size_t size);
  // One poll of the descriptor: its revents, or -1 when a signal interrupted the wait.
  int Poll(short events, int timeout_ms);
  // The DCD line of a serial line; nullopt where the line has no modem status (a pty).
  std::optional<bool> ModemCarrier();
  // Lowers DTR: a modem line drops it (true is returned only when the connection is over
  // at once: a socket is shut down, a terminal without modem control is closed).
  bool LowerDtr();
  void RaiseDtr();
  // Bytes the terminal driver still holds for sending; 0 for anything else.
  int OutputQueued();
  // Bytes sent on a TCP connection that the caller has not yet acknowledged; 0 for
  // anything else.
  int Unacknowledged();

  // Every system call made to move bytes or learn the line's state, for tests and
  // benchmarks of the request path.
  uint64_t system_calls() const { return system_calls_; }

 private:
  enum class Kind { kSocket, kTerminal, kOther };

  // Takes an open descriptor for the visit; `handed_over` keeps its status flags to put back.
  bool Adopt(int fd, bool handed_over);
  void EnterRawMode();
  // A telnet client sends the IAC of its Synch as urgent data, which the kernel would take
  // out of the stream: the filter would then see the command's second byte as a key.
  void KeepUrgentDataInline(bool handed_over);

  int fd_ = -1;
  Kind kind_ = Kind::kOther;
  bool modem_control_ = false;
  bool tcp_ = false;  // a socket of a TCP connection
  bool saved_terminal_ = false;
  struct termios terminal_ {};
  int saved_status_flags_ = -1;
  int saved_urgent_inline_ = -1;  // a handed-over socket's own setting, put back at close
  uint64_t system_calls_ = 0;
};

}  // namespace platform
