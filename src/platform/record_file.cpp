#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace platform {
namespace {

constexpr size_t kReadAheadBytes = 16 * 1024;
// Bytes read ahead stand for the file for under this many ticks (about 110 ms): other
// lines write these files, and a list that waited at a prompt must show them as they are.
constexpr uint32_t kReadAheadTicks = 2;

uint8_t record_file_mode = kModeReadWrite;

// Reads or writes all of `size` bytes at `offset`, going on after an interrupted or partial
// transfer; returns the bytes moved, or -1 with errno set.
template <typename Transfer>
ssize_t TransferAll(Transfer transfer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = transfer(done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

void SetRecordFileMode(uint8_t mode) { record_file_mode = mode; }
uint8_t RecordFileMode() { return record_file_mode; }

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

int RecordFile::Open(std::string_view dos_path, size_t record_size) {
  return OpenWithMode(dos_path, record_size, record_file_mode);
}

int RecordFile::OpenWithMode(std::string_view dos_path, size_t record_size, uint8_t mode) {
  if (fd_ >= 0) Close();
  int flags;
  switch (mode & 0x07) {
    case 0: flags = O_RDONLY; break;
    case 1: flags = O_WRONLY; break;
    case 2: flags = O_RDWR; break;
    default: return kDosInvalidAccess;
  }
  dos_path_ = std::string(dos_path);
  int fd = -1;
  if (int error = OpenDosFile(dos_path, flags, fd)) return error;
  fd_ = fd;
  readable_ = flags != O_WRONLY;
  writable_ = flags != O_RDONLY;
  record_size_ = record_size;
  position_ = 0;
  ahead_.clear();
  ahead_start_ = 0;
  return kDosOk;
}

int RecordFile::Read(std::span<uint8_t> record) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (!readable_) return kDosAccessDenied;
  if (record.size() < record_size_) return kDosReadFault;
  if (!writable_) return ReadAhead(record);
  ssize_t n = TransferAll(
      [&](size_t done, size_t left, off_t at) { return ::pread(fd_, record.data() + done, left, at); },
      record_size_, static_cast<off_t>(position_));
  if (n < 0) return DosErrorFromErrno(errno, FileOp::kRead);
  if (static_cast<size_t>(n) < record_size_) return kDosReadFault;
  position_ += record_size_;
  return kDosOk;
}

int RecordFile::Write(std::span<const uint8_t> record) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (!writable_) return kDosAccessDenied;
  if (record.size() < record_size_) return kDosWriteFault;
  ssize_t n = TransferAll(
      [&](size_t done, size_t left, off_t at) { return ::pwrite(fd_, record.data() + done, left, at); },
      record_size_, static_cast<off_t>(position_));
  if (n < 0) return DosErrorFromErrno(errno, FileOp::kWrite);
  if (static_cast<size_t>(n) < record_size_) return kDosWriteFault;
  position_ += record_size_;
  return kDosOk;
}

bool RecordFile::AheadHolds(uint64_t bytes) const {
  if (position_ < ahead_start_ || position_ + bytes > ahead_start_ + ahead_.size()) return false;
  // Counted modulo a day, so the midnight wrap and a clock set back both read again.
  uint32_t age = (TheClock().BiosTicks() + kTicksPerDay - ahead_tick_) % kTicksPerDay;
  return age < kReadAheadTicks;
}

int RecordFile::ReadAhead(std::span<uint8_t> record) {
  if (!AheadHolds(record_size_)) {
    // As many whole records as fit in 16 KiB, at least one.
    size_t want = std::max<size_t>(1, kReadAheadBytes / record_size_) * record_size_;
    ahead_.resize(want);
    ssize_t n = TransferAll(
        [&](size_t done, size_t left, off_t at) { return ::pread(fd_, ahead_.data() + done, left, at); }, want,
        static_cast<off_t>(position_));
    if (n < 0) {
      ahead_.clear();
      return DosErrorFromErrno(errno, FileOp::kRead);
    }
    ahead_.resize(static_cast<size_t>(n));
    ahead_start_ = position_;
    ahead_tick_ = TheClock().BiosTicks();
    if (!AheadHolds(record_size_)) return kDosReadFault;
  }
  std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(position_ - ahead_start_), record_size_, record.begin());
  position_ += record_size_;
  return kDosOk;
}

int RecordFile::Seek(uint32_t record_number) {
  if (fd_ < 0) return kDosInvalidHandle;
  position_ = uint64_t{record_number} * record_size_;
  return kDosOk;
}

int RecordFile::AtEnd(bool& at_end) {
  if (fd_ < 0) return kDosInvalidHandle;
  // Bytes lately read ahead past the position: the file goes on at least that far.
  if (AheadHolds(1)) {
    at_end = false;
    return kDosOk;
  }
  struct stat info;
  if (fstat(fd_, &info) != 0) return DosErrorFromErrno(errno, FileOp::kRead);
  at_end = position_ >= static_cast<uint64_t>(info.st_size);
  return kDosOk;
}

int RecordFile::Close() {
  if (fd_ < 0) return kDosInvalidHandle;
  ahead_.clear();
  int result = ::close(fd_);
  fd_ = -1;
  // Linux has released the descriptor even when close is interrupted.
  return result == 0 || errno == EINTR ? kDosOk : DosErrorFromErrno(errno, FileOp::kClose);
}

}  // namespace platform
