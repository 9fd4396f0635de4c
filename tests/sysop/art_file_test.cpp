/*
 * Checks two things a file display relies on: how much of a file comes before its trailing
 * description record, and whether a run of bytes stops in the middle of a control sequence. The
 * first test builds files from art, marks, comment lines and a record, and gives ShownLength only
 * the file's tail and its full size. The others feed byte strings to CodeTracker, which keeps its
 * place in a sequence from one call to the next.
 */
#include "sysop/art_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sysop::art_file::CodeTracker;
using sysop::art_file::ShownLength;

// A description record with `comments` comment lines in its count.
std::string Record(uint8_t comments) {
  // The parts add up to 7 + 28 + 93 = 128 bytes, so the id stands exactly 128 bytes before the
  // record's end.
  std::string record = "SAUCE00" + std::string(28, 'T') + std::string(93, ' ');
  // A count of 255 is stored as the byte 0xFF, which read as a signed char would be -1.
  record[sysop::art_file::kCommentsAt] = static_cast<char>(comments);
  return record;
}

std::string Comments(size_t lines) {
  std::string block = "COMNT";
  for (size_t i = 0; i < lines; ++i) block += std::string(64, static_cast<char>('a' + i));
  return block;
}

uint64_t Shown(const std::string& file, size_t tail_limit = sysop::art_file::kTailSize) {
  std::vector<uint8_t> bytes(file.begin(), file.end());
  size_t tail = std::min(bytes.size(), tail_limit);
  return ShownLength(std::span(bytes).last(tail), bytes.size());
}

TEST(ArtFile, TheShownPartEndsBeforeTheRecordItsCommentsAndTheMark) {
  // The art has a mark of its own in the middle, so cutting at the first 0x1A would lose its end.
  const std::string art = "\x1b[1;31mart\x1a inside\r\n";
  struct Case {
    const char* what;
    std::string file;
    uint64_t shown;
  };
  // In the expected lengths, 69 is one comment block (5 + 64) and 129 is a record plus one byte,
  // the mark or the x.
  const Case cases[] = {
      {"no record: all of it, marks included", art + "\x1a\x1a", art.size() + 2},
      {"a record after the mark", art + "\x1a" + Record(0), art.size()},
      {"a record with no mark before it", art + Record(0), art.size()},
      {"comments and the mark", art + "\x1a" + Comments(2) + Record(2), art.size()},
      {"comments without a mark", art + Comments(1) + Record(1), art.size()},
      {"a count with no comment block: only the record goes", art + "\x1a" + Record(3), art.size()},
      {"a comment block the count does not match stays", art + Comments(1) + Record(2), art.size() + 69},
      {"a file that is nothing but a record", Record(0), 0},
      {"the mark and a record only", Record(0).insert(0, 1, '\x1a'), 0},
      {"the id elsewhere than the last 128 bytes", art + Record(0) + "x", art.size() + 129},
      {"shorter than a record", "SAUCE00 short", 13},
      {"the version differs", art + "\x1a" + Record(0).replace(5, 2, "01"), art.size() + 129},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.file), c.shown) << c.what;
  // The most comments a record counts, all kept in the tail the display reads.
  std::string most = art + "\x1a" + Comments(255) + Record(255);
  // The art's 20 bytes lie wholly outside the 16454-byte tail, so this answer depends on the full
  // size passed beside it.
  EXPECT_EQ(Shown(most), art.size());
  EXPECT_EQ(sysop::art_file::kTailSize, 1 + 5 + 255 * 64 + 128u);
}

TEST(ArtFile, WhereSequencesEnd) {
  struct Case {
    std::string bytes;
    bool avatar, inside;
  };
  // Some literals are split because a hex escape takes in all the hex digits after it: "\x03abc"
  // would be a single escape.
  const Case cases[] = {
      {"plain text", false, false},
      {"\x1b", false, true},
      {"\x1b[", false, true},
      {"\x1b[1;3", false, true},
      {"\x1b[1;33", false, true},
      {"\x1b[1;33m", false, false},
      {"\x1b[=", false, true},
      {"\x1b[?7", false, true},
      {"\x1b[2J", false, false},
      {"\x1b" "7", false, false},  // ESC and one byte
      {"\x1b[\"a;b", false, true},  // a string: its separators are its own
      {"\x1b[\"a\x1b", false, true},  // an ESC anywhere starts anew
      {"\x1b[\"ab\"p", false, false},
      {"\x1b[1\"", false, false},  // after a number a quote is the final
      {"\x1b[1;33mtext\x1b[", false, true},
      {"\x16\x01", false, false},  // not codes for an ANSI caller
      {"\x19" "A", false, false},
      {"\x16", true, true},
      {"\x16\x01", true, true},
      {"\x16\x01\x1b", true, false},  // an attribute byte, whatever it is
      {"\x16\x07", true, false},
      {"\x16\x08\x05", true, true},
      {"\x16\x08\x05\x0a", true, false},
      {"\x16\x0a\x01\x01\x01\x18", true, true},
      {"\x16\x0a\x01\x01\x01\x18\x50", true, false},
      {"\x16\x19\x03" "ab", true, true},
      {"\x16\x19\x03" "abc", true, true},
      {"\x16\x19\x03" "abc\x05", true, false},
      {"\x19" "A", true, true},
      {"\x19" "A\x09", true, false},
      {"\x1b[1;3", true, true},
  };
  for (const Case& c : cases) {
    CodeTracker whole(c.avatar);
    whole.Take(c.bytes);
    EXPECT_EQ(whole.InSequence(), c.inside) << testing::PrintToString(c.bytes) << (c.avatar ? " AVATAR" : "");
    // Taken a byte at a time, the same.
    CodeTracker bytewise(c.avatar);
    for (char b : c.bytes) bytewise.Take(std::string_view(&b, 1));
    EXPECT_EQ(bytewise.InSequence(), c.inside) << testing::PrintToString(c.bytes) << " bytewise";
  }
}

TEST(ArtFile, TheRestOfASequence) {
  CodeTracker codes(false);
  EXPECT_EQ(codes.TakeRestOfSequence("abc"), 0u);
  codes.Take("text\x1b[1;3");
  EXPECT_EQ(codes.TakeRestOfSequence("3;4"), 3u);  // goes on past them
  EXPECT_TRUE(codes.InSequence());
  // Only "4m" is taken; the X and the complete sequence after it are left for the caller to pass
  // on.
  EXPECT_EQ(codes.TakeRestOfSequence("4mX\x1b[2J"), 2u);
  EXPECT_FALSE(codes.InSequence());
  CodeTracker avatar(true);
  avatar.Take("\x16\x08");
  // The first 0x1B is the second argument and ends the code; the next one would start a new
  // sequence, so it is not counted.
  EXPECT_EQ(avatar.TakeRestOfSequence("\x0c\x1b\x1b[0m"), 2u);  // row and column, whatever they are
  EXPECT_FALSE(avatar.InSequence());
}

}  // namespace
