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
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, FileOp::kRead);
    got = static_cast<size_t>(n);
    return kDosOk;
  }
}

void ByteFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
