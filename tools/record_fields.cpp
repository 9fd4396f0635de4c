/*
 * Writes use at(), so an offset past the record throws, while reads go through GetByte, which
 * gives zero there.
 */
#include "record_fields.h"

#include <algorithm>

namespace bbsfiles {

void PutWord(Record& record, size_t offset, uint16_t value) {
  // The low byte goes first: 0x1234 is stored as 34 12.
  record.at(offset) = static_cast<uint8_t>(value & 0xFF);
  record.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

// Bytes after the text keep their old values. The capacity must not exceed 255, or the length byte
// could wrap.
void PutText(Record& record, size_t offset, size_t capacity, std::string_view text) {
  size_t length = std::min(text.size(), capacity);
  record.at(offset) = static_cast<uint8_t>(length);
  for (size_t i = 0; i < length; ++i) record.at(offset + 1 + i) = static_cast<uint8_t>(text[i]);
}

uint8_t GetByte(const Record& record, size_t offset) { return offset < record.size() ? record[offset] : 0; }

uint16_t GetWord(const Record& record, size_t offset) {
  return static_cast<uint16_t>(GetByte(record, offset) | GetByte(record, offset + 1) << 8);
}

TextField GetText(const Record& record, size_t offset, size_t capacity) {
  TextField field{"", GetByte(record, offset)};
  size_t length = std::min<size_t>(field.length_byte, capacity);
  for (size_t i = 0; i < length; ++i) field.text += static_cast<char>(GetByte(record, offset + 1 + i));
  return field;
}

}  // namespace bbsfiles
