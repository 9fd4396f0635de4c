// What the file display needs to know of the art it sends: where the picture ends before
// the description record that art tools put at a file's end, and where the file's escape
// sequences end, so that the paging prompt never lands inside one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sysop::art_file {

// The record is the file's last 128 bytes and starts "SAUCE00"; byte 104 of it is the
// number of 64-byte comment lines, kept in a block ("COMNT" and the lines) just before it.
// An end-of-file mark (1Ah) stands before both.
inline constexpr size_t kRecordSize = 128;
inline constexpr size_t kCommentsAt = 104;
inline constexpr size_t kCommentLine = 64;
inline constexpr std::string_view kRecordId = "SAUCE00", kCommentsId = "COMNT";
// The most of a file's end the record, its comments and the mark can take.
inline constexpr size_t kTailSize = 1 + kCommentsId.size() + 255 * kCommentLine + kRecordSize;

// How much of a file of `size` bytes is shown, given its last bytes (`tail`, at most
// kTailSize of them): up to the mark before the record and its comments, or up to them
// when no mark stands there; the whole file when it ends in no record.
uint64_t ShownLength(std::span<const uint8_t> tail, uint64_t size);

// Follows the file's bytes as the caller's terminal and the local interpreter take them:
// ANSI sequences (ESC "[" parameters, strings and a final; ESC and one byte) and, for an
// AVATAR caller, AVATAR codes with their argument bytes.
class CodeTracker {
 public:
  explicit CodeTracker(bool avatar) : avatar_(avatar) {}
  void Take(std::string_view bytes);
  // How many of the bytes complete the sequence the bytes taken so far ended in, and takes
  // them: 0 outside a sequence, all of them when it goes on past them.
  size_t TakeRestOfSequence(std::string_view bytes);
  bool InSequence() const { return state_ != State::kText; }

 private:
  enum class State : uint8_t {
    kText, kEscape, kParamStart, kAfterSeparator, kInNumber, kInString,
    kAvatarCommand, kAvatarPatternLength, kAvatarArguments,
  };
  void Step(uint8_t c);
  void StepAvatar(uint8_t c);

  bool avatar_;
  State state_ = State::kText;
  uint8_t quote_ = 0;       // what opened the string being read
  size_t arguments_ = 0;    // AVATAR argument bytes still to come
};

}  // namespace sysop::art_file
