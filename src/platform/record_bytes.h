// Fields of fixed-layout records: little-endian words and length-prefixed texts read and
// written at their offsets, never outside the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

uint8_t GetByte(std::span<const uint8_t> record, size_t offset);
uint16_t GetWord(std::span<const uint8_t> record, size_t offset);
void PutByte(std::span<uint8_t> record, size_t offset, uint8_t value);
void PutWord(std::span<uint8_t> record, size_t offset, uint16_t value);

// A text field of `capacity` characters occupies capacity + 1 bytes, length byte first.
// The length read is capped at the capacity and at the bytes left in the record.
std::string GetText(std::span<const uint8_t> record, size_t offset, size_t capacity);
// The text is cut to the capacity and to the room left in the record.
void PutText(std::span<uint8_t> record, size_t offset, size_t capacity, std::string_view text);

// The longest text a field can hold when its capacity is "to the end of the record".
constexpr size_t TextRoomToEnd(size_t record_size, size_t offset) {
  return offset < record_size ? record_size - offset - 1 : 0;
}

}  // namespace platform
