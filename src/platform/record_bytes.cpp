/*
 * Checks each access against the span's size: reads beyond it give zero or empty text, writes
 * beyond it are dropped without an error.
 */
#include "platform/record_bytes.h"

#include <algorithm>

namespace platform {

uint8_t GetByte(std::span<const uint8_t> record, size_t offset) {
  return offset < record.size() ? record[offset] : 0;
}

uint16_t GetWord(std::span<const uint8_t> record, size_t offset) {
  // Each byte is checked alone, so a word cut by the record's end keeps its low byte: 0x34 reads
  // as 0x0034.
  return static_cast<uint16_t>(GetByte(record, offset) | (GetByte(record, offset + 1) << 8));
}

void PutByte(std::span<uint8_t> record, size_t offset, uint8_t value) {
  if (offset < record.size()) record[offset] = value;
}

void PutWord(std::span<uint8_t> record, size_t offset, uint16_t value) {
  PutByte(record, offset, static_cast<uint8_t>(value & 0xFF));
  PutByte(record, offset + 1, static_cast<uint8_t>(value >> 8));
}

std::string GetText(std::span<const uint8_t> record, size_t offset, size_t capacity) {
  if (offset >= record.size()) return {};
  // The offset is below the size here, so the subtraction cannot wrap: offset 8 of 10 leaves one
  // character.
  size_t length = std::min<size_t>({record[offset], capacity, record.size() - offset - 1});
  auto first = record.begin() + static_cast<std::ptrdiff_t>(offset + 1);
  return std::string(first, first + static_cast<std::ptrdiff_t>(length));
}

void PutText(std::span<uint8_t> record, size_t offset, size_t capacity, std::string_view text) {
  if (offset >= record.size()) return;
  // 255 is the most the length byte can hold; bytes after a shorter text keep their old values.
  size_t length = std::min({text.size(), capacity, size_t{255}, record.size() - offset - 1});
  record[offset] = static_cast<uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace platform
