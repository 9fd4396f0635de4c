#include "platform/link_endpoint.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/signals.h"
#include "platform/terminal_view.h"

namespace platform {
namespace {

// The caller's terminals a setting can end in.
constexpr struct {
  std::string_view word;
  CallerTerminal terminal;
} kTerminalWords[] = {
    {"bbs", CallerTerminal::kBbs},
    {"vt", CallerTerminal::kVt},
    {"utf8", CallerTerminal::kUtf8},
    {"auto", CallerTerminal::kAuto},
};

std::optional<CallerTerminal> TerminalWord(std::string_view word) {
  for (const auto& known : kTerminalWords) {
    if (known.word == word) return known.terminal;
  }
  return std::nullopt;
}

// A piece of the setting as the sysop wrote it, in quotes.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}

bool Refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

// Decimal digits only, within [low, high].
std::optional<long> Number(std::string_view text, long low, long high) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// What follows the link itself: nothing, or words each after a ":", "telnet" first where
// the link allows it and the caller's terminal last.
bool TakeWords(std::string_view rest, bool telnet_allowed, LinkSetting& setting, std::string* why) {
  if (rest.empty()) return true;
  rest.remove_prefix(1);  // the ":" that ended the part before
  const size_t colon = rest.find(':');
  std::string_view word = rest.substr(0, colon);
  std::string_view after = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
  if (telnet_allowed && word == "telnet") {
    setting.telnet = true;
    return TakeWords(after, false, setting, why);
  }
  auto terminal = TerminalWord(word);
  if (!terminal) {
    return Refuse(why, "unknown word " + Quoted(word) + " (the caller's terminal is bbs, vt, utf8 or auto)");
  }
  if (!after.empty()) return Refuse(why, Quoted(after.substr(1)) + " after the terminal's word");
  setting.terminal = *terminal;
  return true;
}

std::optional<LinkSetting> ParseDescriptor(std::string_view rest, std::string* why) {
  LinkSetting setting;
  setting.kind = LinkSetting::Kind::kDescriptor;
  const size_t digits = std::min(rest.find(':'), rest.size());
  auto fd = Number(rest.substr(0, digits), 0, 1 << 30);
  if (!fd) {
    Refuse(why, Quoted(rest.substr(0, digits)) + " is not a descriptor number");
    return std::nullopt;
  }
  setting.descriptor = static_cast<int>(*fd);
  if (!TakeWords(rest.substr(digits), true, setting, why)) return std::nullopt;
  return setting;
}

std::optional<LinkSetting> ParseListen(std::string_view rest, std::string* why) {
  LinkSetting setting;
  setting.kind = LinkSetting::Kind::kListen;
  int family = AF_INET;
  size_t address_end = 0;
  std::string_view address;
  if (rest.starts_with("[")) {
    address_end = rest.find(']');
    if (address_end == std::string_view::npos) {
      Refuse(why, "no \"]\" after the IPv6 address");
      return std::nullopt;
    }
    address = rest.substr(1, address_end - 1);
    ++address_end;
    family = AF_INET6;
  } else {
    address_end = std::min(rest.find(':'), rest.size());
    address = rest.substr(0, address_end);
  }
  setting.address = std::string(address);
  unsigned char scratch[sizeof(in6_addr)];
  if (inet_pton(family, setting.address.c_str(), scratch) != 1) {
    Refuse(why, Quoted(setting.address) + " is not a numeric " + (family == AF_INET ? "IPv4" : "IPv6") + " address");
    return std::nullopt;
  }
  rest.remove_prefix(address_end);
  if (!rest.starts_with(":")) {
    Refuse(why, "no port after the address");
    return std::nullopt;
  }
  rest.remove_prefix(1);
  const size_t digits = std::min(rest.find(':'), rest.size());
  auto port = Number(rest.substr(0, digits), 1, 65535);
  if (!port) {
    Refuse(why, Quoted(rest.substr(0, digits)) + " is not a port (1 to 65535)");
    return std::nullopt;
  }
  setting.port = static_cast<uint16_t>(*port);
  if (!TakeWords(rest.substr(digits), true, setting, why)) return std::nullopt;
  return setting;
}

// The address as the setting writes it, an IPv6 one in brackets.
std::string ShownAddress(const LinkSetting& setting) {
  const bool v6 = setting.address.find(':') != std::string::npos;
  return (v6 ? "[" + setting.address + "]" : setting.address) + ":" + std::to_string(setting.port);
}

// The sysop's keys that came while no caller is there are read and dropped, so that none
// acts on the visit that follows; true when one was the exit key.
bool SysopEndsWait(Keyboard& keys) {
  bool end = false;
  while (keys.KeyPressed()) {
    if (keys.ReadKey() == 0 && keys.ReadKey() == scan::kAltX) end = true;
  }
  return end;
}

// Sleeps until a caller connects, with the sysop's view drawn and the sysop's keys looked
// at. The exit key, and the BBS's end or hang-up signal, end the wait (-1) with the end
// noted for the door to act on.
int AwaitCaller(int listener) {
  Keyboard& keys = Keys();
  for (;;) {
    if (SysopEndsWait(keys)) {
      NoteEndRequest();
      return -1;
    }
    terminal_view::DrawNow();
    pollfd waiting[2] = {{listener, POLLIN, 0}, {keys.WaitDescriptor(), POLLIN, 0}};
    // poll, unlike accept, is never restarted after a signal handler: a signal ends the
    // wait, and one that came just before it keeps it from beginning. Any other (a
    // terminal's size change) only wakes it.
    if (SleepPoll(waiting, 2, keys.PollTimeoutMs()) < 0) {
      if (errno != EINTR || SignalPending()) return -1;
      continue;
    }
    NoteKeyboardWake(keys, waiting[1].revents);
    if ((waiting[0].revents & POLLIN) == 0) continue;
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection >= 0 || (errno != EAGAIN && errno != ECONNABORTED && errno != EINTR)) return connection;
  }
}

// Waits for one TCP connection on the setting's address; the listening socket is closed
// again before this returns. -1 on any failure, and when the sysop or a signal ends the wait.
int AcceptOne(const LinkSetting& setting) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, setting.address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(setting.port);
    length = sizeof(*v4);
  } else if (inet_pton(AF_INET6, setting.address.c_str(), &v6->sin6_addr) == 1) {
    family = AF_INET6;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(setting.port);
    length = sizeof(*v6);
  } else {
    return -1;
  }
  const int listener = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int connection = -1;
  if (bind(listener, reinterpret_cast<sockaddr*>(&storage), length) == 0 && listen(listener, 1) == 0) {
    SysopNotice("Waiting for a caller on " + ShownAddress(setting) + "...");
    connection = AwaitCaller(listener);
  }
  close(listener);
  if (connection >= 0) {
    // The driver gathers output into blocks itself; what it pushes should leave at once.
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return connection;
}

}  // namespace

std::string LinkSettingText(int com) { return GetDosEnv("FOSSIL_COM" + std::to_string(com)); }

std::optional<LinkSetting> ParseLinkSetting(std::string_view text, std::string* why) {
  if (text.starts_with("fd:")) return ParseDescriptor(text.substr(3), why);
  if (text.starts_with("listen:")) return ParseListen(text.substr(7), why);
  if (!text.starts_with("/") || text.size() < 2) {
    Refuse(why, text.empty() ? "empty" : "not fd:N, a device path or listen:ADDRESS:PORT");
    return std::nullopt;
  }
  LinkSetting setting;
  setting.kind = LinkSetting::Kind::kDevice;
  // A device's own name may hold colons (/dev/serial/by-path/...): only a terminal's word
  // after the last one is taken off it.
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && colon > 1) {
    if (auto terminal = TerminalWord(text.substr(colon + 1))) {
      setting.terminal = *terminal;
      text = text.substr(0, colon);
    }
  }
  setting.path = std::string(text);
  return setting;
}

bool LinkEndpoint::Open(const LinkSetting& setting, std::string* why) {
  Close();
  switch (setting.kind) {
    case LinkSetting::Kind::kDescriptor:
      if (!Adopt(setting.descriptor, true)) {
        const bool open = fcntl(setting.descriptor, F_GETFL) >= 0;
        return Refuse(why, "descriptor " + std::to_string(setting.descriptor) +
                               (open ? " was not handed over open for reading and writing" : " is not open"));
      }
      if (setting.telnet) KeepUrgentDataInline(true);
      return true;
    case LinkSetting::Kind::kDevice: {
      const int fd = open(setting.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return Refuse(why, "cannot open " + setting.path + ": " + std::strerror(errno));
      if (!isatty(fd) || !Adopt(fd, false)) {
        close(fd);
        return Refuse(why, setting.path + " is not a terminal line");
      }
      return true;
    }
    case LinkSetting::Kind::kListen: {
      const int fd = AcceptOne(setting);
      if (fd < 0) {
        const bool interrupted = errno == EINTR;
        return Refuse(why, interrupted ? "the wait for a caller was interrupted"
                                       : "cannot take a caller on " + setting.address + " port " +
                                             std::to_string(setting.port) + ": " + std::strerror(errno));
      }
      if (!Adopt(fd, false)) {
        close(fd);
        return Refuse(why, "the caller's connection could not be taken");
      }
      if (setting.telnet) KeepUrgentDataInline(false);
      return true;
    }
  }
  return false;
}

void LinkEndpoint::KeepUrgentDataInline(bool handed_over) {
  if (kind_ != Kind::kSocket) return;
  int inline_before = 0;
  socklen_t length = sizeof inline_before;
  if (getsockopt(fd_, SOL_SOCKET, SO_OOBINLINE, &inline_before, &length) != 0) return;
  const int on = 1;
  if (inline_before == 0 && setsockopt(fd_, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on) == 0 && handed_over) {
    saved_urgent_inline_ = 0;
  }
}

bool LinkEndpoint::Adopt(int fd, bool handed_over) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  fd_ = fd;
  kind_ = S_ISSOCK(status.st_mode) ? Kind::kSocket : isatty(fd) ? Kind::kTerminal : Kind::kOther;
  if (kind_ == Kind::kSocket) {
    int protocol = 0;
    socklen_t length = sizeof protocol;
    tcp_ = getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 && protocol == IPPROTO_TCP;
  }
  // The status flags belong to the open file the BBS shares with us; they are put back
  // at the end. The close-on-exec flag is our descriptor's own: a shell the door runs
  // later must not hold the caller's connection.
  if (handed_over) saved_status_flags_ = flags;
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  if (kind_ == Kind::kTerminal) {
    int bits = 0;
    modem_control_ = ioctl(fd, TIOCMGET, &bits) == 0;
    EnterRawMode();
  }
  return true;
}

// No echo, no line editing, no signals, no translation either way and all eight bits; the
// speed, character size, parity and flow control stay as the line was set up.
void LinkEndpoint::EnterRawMode() {
  if (tcgetattr(fd_, &terminal_) != 0) return;
  saved_terminal_ = true;
  struct termios raw = terminal_;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
#ifdef IUCLC
  raw.c_iflag &= ~IUCLC;
#endif
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &raw);
}

void LinkEndpoint::Close() {
  if (fd_ < 0) return;
  if (saved_terminal_) tcsetattr(fd_, TCSANOW, &terminal_);
  if (saved_status_flags_ >= 0) fcntl(fd_, F_SETFL, saved_status_flags_);
  if (saved_urgent_inline_ >= 0) {
    setsockopt(fd_, SOL_SOCKET, SO_OOBINLINE, &saved_urgent_inline_, sizeof saved_urgent_inline_);
  }
  close(fd_);
  fd_ = -1;
  kind_ = Kind::kOther;
  modem_control_ = false;
  tcp_ = false;
  saved_terminal_ = false;
  saved_status_flags_ = -1;
  saved_urgent_inline_ = -1;
}

ssize_t LinkEndpoint::Read(char* buffer, size_t size) {
  if (fd_ < 0) return -1;
  ++system_calls_;
  const ssize_t n = read(fd_, buffer, size);
  if (n > 0) return n;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return -1;
}

ssize_t LinkEndpoint::Write(const char* data, size_t size) {
  if (fd_ < 0) return -1;
  ++system_calls_;
  // A socket would raise SIGPIPE without MSG_NOSIGNAL; a terminal reports a hang-up as
  // EIO and never raises it; a pipe, which would, is refused at open (never read-write).
  const ssize_t n = kind_ == Kind::kSocket ? send(fd_, data, size, MSG_NOSIGNAL) : write(fd_, data, size);
  if (n >= 0) return n;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

int LinkEndpoint::Poll(short events, int timeout_ms) {
  if (fd_ < 0) return POLLNVAL;
  ++system_calls_;
  pollfd line{fd_, events, 0};
  // A wait that can last must not begin on a signal noted just before it.
  const int n = timeout_ms == 0 ? poll(&line, 1, 0) : SleepPoll(&line, 1, timeout_ms);
  if (n < 0) return errno == EINTR ? -1 : POLLERR;
  return n == 0 ? 0 : line.revents;
}

std::optional<bool> LinkEndpoint::ModemCarrier() {
  if (fd_ < 0 || !modem_control_) return std::nullopt;
  ++system_calls_;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return std::nullopt;
  return (bits & TIOCM_CAR) != 0;
}

bool LinkEndpoint::LowerDtr() {
  if (fd_ < 0) return true;
  if (kind_ == Kind::kSocket) {
    shutdown(fd_, SHUT_RDWR);
    return true;
  }
  const int dtr = TIOCM_DTR;
  if (modem_control_ && ioctl(fd_, TIOCMBIC, &dtr) == 0) return false;
  // Without a DTR line to drop, letting go of the descriptor is the hang-up.
  Close();
  return true;
}

void LinkEndpoint::RaiseDtr() {
  if (fd_ < 0 || !modem_control_) return;
  const int dtr = TIOCM_DTR;
  ioctl(fd_, TIOCMBIS, &dtr);
}

int LinkEndpoint::Unacknowledged() {
  if (fd_ < 0 || !tcp_) return 0;
  ++system_calls_;
  int queued = 0;
  if (ioctl(fd_, SIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

int LinkEndpoint::OutputQueued() {
  if (fd_ < 0 || kind_ != Kind::kTerminal) return 0;
  ++system_calls_;
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

}  // namespace platform
