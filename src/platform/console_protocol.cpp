/*
 * Names the local socket of each line and carries its messages, one packet holding a type byte and
 * then the payload. Send and Receive do not wait: a full or empty socket makes the call fail at
 * once. A descriptor can travel with a packet, and after Receive returns 1 it belongs to the
 * caller. Number and NumberAt give integers in a payload one byte order.
 */
#include "platform/console_protocol.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace platform::console_protocol {

std::string Directory() {
  const char* named = std::getenv("BRINDLECOURT_CONSOLE_DIR");
  if (named != nullptr && *named != '\0') return named;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/brindlecourt";
  return "/tmp/brindlecourt-" + std::to_string(getuid());
}

std::string SocketPath(const std::string& directory, int line) {
  return directory + "/line" + std::to_string(line) + ".sock";
}

std::optional<int> LineOfName(std::string_view name) {
  constexpr std::string_view kPrefix = "line", kSuffix = ".sock";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  // The subtraction cannot wrap, as no name can match both ends with overlapping characters:
  // "line12.sock" leaves "12", "line.sock" leaves nothing and is refused below.
  std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  int line = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || line < 0) {
    return std::nullopt;
  }
  return line;
}

// The strict comparison leaves room for the terminating zero.
bool PathFits(const std::string& path) { return path.size() < sizeof(sockaddr_un::sun_path); }

bool Send(int socket, Type type, std::string_view payload, int fd) {
  std::string packet(1, static_cast<char>(type));
  // The type takes one byte, so the payload is cut to let the packet fit Receive's buffer.
  packet.append(payload.substr(0, kMaxMessage - 1));
  iovec part{packet.data(), packet.size()};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* passed = CMSG_FIRSTHDR(&header);
    passed->cmsg_level = SOL_SOCKET;
    passed->cmsg_type = SCM_RIGHTS;
    passed->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(passed), &fd, sizeof(int));
  }
  ssize_t n;
  do {
    n = sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(packet.size());
}

// Gives 1 for a message, 0 for the end or an empty packet, -1 for a failed read, which leaves
// message untouched, and -2 for a truncated packet.
int Receive(int socket, Message& message) {
  char packet[kMaxMessage];
  iovec part{packet, sizeof packet};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  message = Message{};
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      // Only the first descriptor is kept; the others are already open in this process and would
      // leak if not closed.
      if (message.fd < 0) message.fd = fd;
      else close(fd);
    }
  }
  if (n == 0) {
    // An empty packet is not a message; on a sequenced socket the end reads as 0 too, but
    // then no descriptor comes with it.
    if (message.fd >= 0) close(message.fd);
    message.fd = -1;
    return 0;
  }
  if ((header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    if (message.fd >= 0) close(message.fd);
    message.fd = -1;
    return -2;
  }
  message.type = static_cast<Type>(packet[0]);
  message.payload.assign(packet + 1, static_cast<size_t>(n - 1));
  return 1;
}

// Least significant byte first: 258 becomes the bytes 2, 1, 0, 0.
std::string Number(int32_t value) {
  auto u = static_cast<uint32_t>(value);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}

int32_t NumberAt(std::string_view payload, size_t at) {
  // A payload too short for four bytes reads as 0, just like a real zero.
  if (payload.size() < at + 4) return 0;
  uint32_t u = 0;
  // Without the inner cast a byte of 0x80 or more could be sign-extended and set the higher bits
  // too.
  for (size_t i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(payload[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace platform::console_protocol
