#include "platform/notice_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::notice_output {
namespace {

enum class Kind : int { kUnknown, kFile, kSocket, kOwnDescription };

Kind kind = Kind::kUnknown;
// A descriptor of our own, non-blocking, for the pipe or terminal behind standard error:
// setting O_NONBLOCK on standard error itself would change it for the BBS that shares it.
int own_fd = -1;
// What standard error was when `kind` was decided.
dev_t known_dev = 0;
ino_t known_ino = 0;
dev_t known_rdev = 0;
// What a write may wait for room when there is no non-blocking way: the door must not
// hang on a notice, yet a reader that is merely slow still gets it.
constexpr int kRoomWaitMs = 50;
// A terminal may take less than poll promised and wait for the rest: small pieces.
constexpr size_t kBoundedPiece = 256;

void WriteBounded(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    pollfd pfd = {fd, POLLOUT, 0};
    int ready = poll(&pfd, 1, kRoomWaitMs);
    if (ready <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    ssize_t n = ::write(fd, bytes, std::min(length, kBoundedPiece));
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Writes what the kernel takes now; EINTR is retried, a full buffer drops the rest.
void WriteNow(int fd, const char* bytes, size_t length, bool socket) {
  while (length > 0) {
    ssize_t n = socket ? ::send(fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Standard error stays what it was for a door's whole run, but a test may swap it.
void Classify() {
  struct stat about {};
  if (fstat(STDERR_FILENO, &about) != 0) {
    kind = Kind::kUnknown;
    return;
  }
  if (kind != Kind::kUnknown && about.st_dev == known_dev && about.st_ino == known_ino && about.st_rdev == known_rdev) {
    return;
  }
  if (own_fd >= 0) close(own_fd);
  own_fd = -1;
  kind = Kind::kUnknown;
  known_dev = about.st_dev;
  known_ino = about.st_ino;
  known_rdev = about.st_rdev;
  if (S_ISREG(about.st_mode) || S_ISBLK(about.st_mode)) {
    kind = Kind::kFile;
  } else if (S_ISSOCK(about.st_mode)) {
    kind = Kind::kSocket;
  } else if (S_ISFIFO(about.st_mode) || S_ISCHR(about.st_mode)) {
    int fd = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    // Only the same pipe or device: a path that no longer names it is of no use.
    if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == about.st_dev && opened.st_ino == about.st_ino &&
        opened.st_rdev == about.st_rdev) {
      own_fd = fd;
      kind = Kind::kOwnDescription;
    } else if (fd >= 0) {
      close(fd);
    }
  }
}

}  // namespace

void Write(const char* bytes, size_t length) {
  if (length == 0) return;
  Classify();
  switch (kind) {
    case Kind::kFile:
      WriteNow(STDERR_FILENO, bytes, length, false);
      return;
    case Kind::kSocket:
      WriteNow(STDERR_FILENO, bytes, length, true);
      return;
    case Kind::kOwnDescription:
      WriteNow(own_fd, bytes, length, false);
      return;
    case Kind::kUnknown:
      WriteBounded(STDERR_FILENO, bytes, length);
      return;
  }
}

}  // namespace platform::notice_output
