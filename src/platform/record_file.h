// Files of fixed-size records, opened with the one global open mode of DOS: its access
// bits decide read-only, write-only or read/write; its sharing bits are not enforced on
// this host. Every operation returns a DOS error number, 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Open modes the door uses: access in bits 0-2, sharing in bits 4-6.
constexpr uint8_t kModeReadOnly = 0x00;
constexpr uint8_t kModeReadWrite = 0x02;          // compatibility sharing
constexpr uint8_t kModeReadOnlyDenyNone = 0x40;
constexpr uint8_t kModeReadWriteDenyNone = 0x42;

void SetRecordFileMode(uint8_t mode);
uint8_t RecordFileMode();

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // Opens an existing file with the current global mode.
  int Open(std::string_view dos_path, size_t record_size);
  int OpenWithMode(std::string_view dos_path, size_t record_size, uint8_t mode);
  // Reads the next whole record; a short read is a read fault and moves nothing.
  int Read(std::span<uint8_t> record);
  int Write(std::span<const uint8_t> record);
  int Seek(uint32_t record_number);
  // Whether the position is at or past the last whole or partial record.
  int AtEnd(bool& at_end);
  int Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& DosPath() const { return dos_path_; }

 private:
  int ReadAhead(std::span<uint8_t> record);
  // Whether the bytes read ahead hold the position and are recent enough to stand for the file.
  bool AheadHolds(uint64_t bytes) const;

  int fd_ = -1;
  // As DOS does, a transfer the open mode does not allow is refused (5), not a bad handle.
  bool readable_ = false, writable_ = false;
  size_t record_size_ = 0;
  uint64_t position_ = 0;  // in bytes
  std::string dos_path_;
  // A file opened for reading only is read ahead: a pass over many records then costs a
  // few reads, not two system calls a record. [ahead_start_, + ahead_.size()) of the file,
  // read at BIOS tick ahead_tick_.
  std::vector<uint8_t> ahead_;
  uint64_t ahead_start_ = 0;
  uint32_t ahead_tick_ = 0;
};

}  // namespace platform
