/*
 * Checks reading and writing bytes, words and length-prefixed texts at offsets in a record, above
 * all where a field crosses or lies beyond the record's end. The fixture hands out a 40-byte
 * window in a larger array, and the tests of writes at the edge then check the guard bytes around
 * it. Reads beyond the end must give 0 or an empty text, and writes there must change nothing.
 */
#include "platform/record_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace {

constexpr uint8_t kGuard = 0xEE;
constexpr size_t kBefore = 8;
constexpr size_t kRecordSize = 40;

// A record of 40 bytes inside a larger array, with guard bytes on both sides that no
// field operation may touch.
class RecordBytesTest : public ::testing::Test {
 protected:
  RecordBytesTest() { storage_.fill(kGuard); }

  // A view into storage_, not a copy: writes through it change the array that ExpectGuardsIntact
  // looks at.
  std::span<uint8_t> Record() { return std::span<uint8_t>(storage_).subspan(kBefore, kRecordSize); }

  void ExpectGuardsIntact() const {
    for (size_t i = 0; i < kBefore; ++i) EXPECT_EQ(storage_[i], kGuard) << "byte " << i << " before";
    for (size_t i = kBefore + kRecordSize; i < storage_.size(); ++i) {
      EXPECT_EQ(storage_[i], kGuard) << "byte " << i - kBefore - kRecordSize << " after";
    }
  }

  // 8 guard bytes, 40 of record and 8 more guard bytes: 56 in all.
  std::array<uint8_t, kBefore + kRecordSize + 8> storage_{};
};

TEST_F(RecordBytesTest, WordsAreLittleEndian) {
  auto record = Record();
  record[10] = 0x34;
  record[11] = 0x12;
  EXPECT_EQ(platform::GetWord(record, 10), 0x1234);
  platform::PutWord(record, 20, 0xBEEF);
  EXPECT_EQ(record[20], 0xEF);
  EXPECT_EQ(record[21], 0xBE);
  // The byte after the word still holds the fill value, so exactly two bytes were written.
  EXPECT_EQ(record[22], kGuard);
}

TEST_F(RecordBytesTest, FieldsAtTheRecordEndStayInside) {
  auto record = Record();
  // A word whose high byte would be the first byte after the record.
  record[kRecordSize - 1] = 0x7F;
  // The high byte lies outside the record and counts as 0.
  EXPECT_EQ(platform::GetWord(record, kRecordSize - 1), 0x007F);
  // Only the low byte, 0xCD, has room; the high byte is dropped rather than written on the guard.
  platform::PutWord(record, kRecordSize - 1, 0xABCD);
  EXPECT_EQ(record[kRecordSize - 1], 0xCD);
  platform::PutWord(record, kRecordSize, 0xABCD);
  platform::PutByte(record, kRecordSize + 3, 1);
  EXPECT_EQ(platform::GetByte(record, kRecordSize), 0);
  EXPECT_EQ(platform::GetWord(record, kRecordSize + 5), 0);
  ExpectGuardsIntact();
}

// The length read is the smallest of the length byte, the capacity and the bytes left after the
// length byte. At offset 20 that is 40 - 20 - 1 = 19.
TEST_F(RecordBytesTest, GetTextCapsTheLengthByte) {
  struct Case {
    size_t offset, capacity;
    uint8_t length_byte;
    size_t expected_length;
  };
  const Case cases[] = {
      {0, 35, 5, 5},
      {0, 35, 35, 35},
      {0, 35, 200, 35},             // garbage length: the capacity wins
      {20, 35, 200, 19},            // the field runs past the record: the record end wins
      {kRecordSize - 1, 35, 9, 0},  // only the length byte is left
      {kRecordSize, 35, 9, 0},      // the field starts after the record
      {0, 0, 9, 0},
  };
  for (const Case& c : cases) {
    auto record = Record();
    for (size_t i = 0; i < kRecordSize; ++i) record[i] = static_cast<uint8_t>('a' + i % 26);
    // The letters go in first and the length byte over them; an offset outside the record has no
    // byte to set.
    if (c.offset < kRecordSize) record[c.offset] = c.length_byte;
    std::string expected;
    for (size_t i = 0; i < c.expected_length; ++i) expected += static_cast<char>(record[c.offset + 1 + i]);
    EXPECT_EQ(platform::GetText(record, c.offset, c.capacity), expected)
        << "offset " << c.offset << " capacity " << c.capacity << " length byte " << int{c.length_byte};
  }
}

TEST_F(RecordBytesTest, PutTextCutsAndWritesTheLengthByte) {
  struct Case {
    size_t offset, capacity;
    std::string text;
    std::string stored;
  };
  const Case cases[] = {
      {0, 35, "Sysop", "Sysop"},
      {0, 4, "Sysop", "Syso"},
      {30, 35, "A caller with a long name", "A caller "},  // 9 bytes left after the length byte
      {kRecordSize - 1, 35, "x", ""},
      {0, 35, "", ""},
  };
  for (const Case& c : cases) {
    auto record = Record();
    std::fill(record.begin(), record.end(), uint8_t{'-'});
    platform::PutText(record, c.offset, c.capacity, c.text);
    EXPECT_EQ(record[c.offset], c.stored.size()) << c.text;
    EXPECT_EQ(platform::GetText(record, c.offset, c.capacity), c.stored);
    size_t end = c.offset + 1 + c.stored.size();
    if (end < kRecordSize) {
      // The rest of the field keeps its old bytes: a short text is not padded.
      EXPECT_EQ(record[end], '-') << "byte after the text of \"" << c.text << "\"";
    }
    ExpectGuardsIntact();
  }
  platform::PutText(Record(), kRecordSize, 35, "outside");
  ExpectGuardsIntact();
}

// A length byte holds at most 255. Were 300 merely cut to a byte, it would be stored as 44;
// instead the text is cut to 255 characters, in bytes 1 to 255, and byte 256 stays 0.
TEST(RecordBytes, LongTextsNeverWrapTheLengthByte) {
  std::array<uint8_t, 400> record{};
  platform::PutText(record, 0, 300, std::string(300, 'x'));
  EXPECT_EQ(record[0], 255);
  EXPECT_EQ(record[256], 0);
  // 214 - 200 - 1 = 13, one byte being kept for the length. With the offset at the end the room is
  // 0, where an unsigned subtraction would wrap round to a huge number.
  EXPECT_EQ(platform::TextRoomToEnd(214, 200), 13u);
  EXPECT_EQ(platform::TextRoomToEnd(214, 214), 0u);
}

}  // namespace
