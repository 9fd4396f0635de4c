/*
 * Wraps one file descriptor, -1 while none is open, and turns failed reads and size queries into
 * DOS error numbers. Read moves the descriptor's position, while ReadAt and Size leave it alone.
 */
#include "platform/byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace platform {

ByteFile::~ByteFile() { Close(); }

int ByteFile::Open(std::string_view dos_path) {
  Close();
  return OpenDosFile(dos_path, O_RDONLY, fd_);
}

int ByteFile::Read(std::span<uint8_t> buffer, size_t& got) {
  got = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  for (;;) {
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    // A read interrupted by a signal is tried again; a short count goes back as it is.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, FileOp::kRead);
    got = static_cast<size_t>(n);
    return kDosOk;
  }
}

int ByteFile::Size(uint64_t& size) {
  size = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return DosErrorFromErrno(errno, FileOp::kRead);
  if (!S_ISREG(status.st_mode)) return kDosAccessDenied;
  size = static_cast<uint64_t>(status.st_size);
  return kDosOk;
}

int ByteFile::ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t& got) {
  got = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  for (;;) {
    ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, FileOp::kRead);
    got = static_cast<size_t>(n);
    return kDosOk;
  }
}

void ByteFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the number keeps a second Close, such as the destructor's, from closing a
  // descriptor reused elsewhere since.
  fd_ = -1;
}

}  // namespace platform
