// Little-endian words and length-prefixed texts at fixed offsets of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bbsfiles {

using Record = std::vector<uint8_t>;

void PutWord(Record& record, size_t offset, uint16_t value);
// The length byte is the text's length capped at the capacity; only that many characters
// follow it.
void PutText(Record& record, size_t offset, size_t capacity, std::string_view text);

// Reading takes what the file holds: a record shorter than the layout reads as zeros past
// its end.
uint8_t GetByte(const Record& record, size_t offset);
uint16_t GetWord(const Record& record, size_t offset);

struct TextField {
  std::string text;       // at most the capacity
  unsigned length_byte;   // as stored, which may claim more than the capacity
};
TextField GetText(const Record& record, size_t offset, size_t capacity);

}  // namespace bbsfiles
