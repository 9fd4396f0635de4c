// A file read as plain bytes, for showing a file to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

class ByteFile {
 public:
  ByteFile() = default;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();

  // Opens an existing file for reading; a DOS error number, 0 for success.
  int Open(std::string_view dos_path);
  // Up to buffer.size() bytes; `got` is 0 at the end of the file.
  int Read(std::span<uint8_t> buffer, size_t& got);
  // The size of a regular file; anything else (a pipe, a device) is an error.
  int Size(uint64_t& size);
  // Up to buffer.size() bytes from `offset`, leaving the position Read goes on from alone.
  int ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t& got);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace platform
