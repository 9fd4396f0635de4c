#include "sysop/art_file.h"

#include <array>
#include <cstring>

namespace sysop::art_file {
namespace {

constexpr uint8_t kEsc = 0x1B, kEndOfFile = 0x1A;
constexpr uint8_t kAvatarCode = 0x16, kAvatarRepeat = 0x19;
constexpr uint8_t kAvatarRepeatPattern = 0x19;  // ^V^Y: length, pattern, count

// Argument bytes after ^V and its command byte, by command: ^A attribute; ^H row, column;
// ^J and ^K lines and an area's corners; ^L attribute and area; ^M attribute, character and
// area. The rest (cursor moves, clear to end of line, insert mode, delete) take none.
constexpr std::array<uint8_t, 32> kAvatarArgumentBytes = {
    0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 5, 5, 3, 4, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsQuote(uint8_t c) { return c == '"' || c == '\''; }

bool Starts(std::span<const uint8_t> bytes, std::string_view id) {
  return bytes.size() >= id.size() && std::memcmp(bytes.data(), id.data(), id.size()) == 0;
}

}  // namespace

uint64_t ShownLength(std::span<const uint8_t> tail, uint64_t size) {
  if (tail.size() < kRecordSize || tail.size() > size) return size;
  if (!Starts(tail.last(kRecordSize), kRecordId)) return size;
  size_t hidden = kRecordSize;
  const size_t comments = kCommentsId.size() + kCommentLine * tail[tail.size() - kRecordSize + kCommentsAt];
  if (comments > kCommentsId.size() && tail.size() >= hidden + comments &&
      Starts(tail.subspan(tail.size() - hidden - comments), kCommentsId)) {
    hidden += comments;
  }
  if (tail.size() > hidden && tail[tail.size() - hidden - 1] == kEndOfFile) ++hidden;
  return size - hidden;
}

void CodeTracker::Take(std::string_view bytes) {
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* const end = at + bytes.size();
  // For an ANSI caller an ESC starts afresh whatever came before it: only the bytes from
  // the last one on can leave a sequence open, and art is full of them.
  if (!avatar_) {
    if (const void* last = memrchr(at, kEsc, bytes.size()); last != nullptr) {
      at = static_cast<const uint8_t*>(last);
      state_ = State::kText;
      // Most are ESC "[", numbers and separators, and a final: seen through at once.
      const uint8_t* p = at + 2;
      if (p <= end && at[1] == '[') {
        while (p < end && (IsDigit(*p) || *p == ';')) ++p;
        if (p < end && p > at + 2 && !IsQuote(*p) && *p != kEsc) return;
      }
    }
  }
  while (at < end) {
    if (state_ == State::kText) {
      // Text is most of a file: the next byte that can start a sequence at once.
      if (!avatar_) {
        const void* esc = std::memchr(at, kEsc, static_cast<size_t>(end - at));
        if (esc == nullptr) return;
        at = static_cast<const uint8_t*>(esc);
      } else {
        while (at < end && *at != kEsc && *at != kAvatarCode && *at != kAvatarRepeat) ++at;
        if (at == end) return;
      }
    }
    Step(*at++);
  }
}

size_t CodeTracker::TakeRestOfSequence(std::string_view bytes) {
  size_t taken = 0;
  while (taken < bytes.size() && InSequence()) Step(static_cast<uint8_t>(bytes[taken++]));
  return taken;
}

// The ANSI states as the local interpreter has them: ESC starts a sequence anywhere, a quote
// opens a string where a parameter may start, and any other byte but a digit or a
// separator is the final.
void CodeTracker::Step(uint8_t c) {
  if (state_ >= State::kAvatarCommand) return StepAvatar(c);
  if (c == kEsc) {
    state_ = State::kEscape;
    return;
  }
  switch (state_) {
    case State::kText:
      if (avatar_ && c == kAvatarCode) state_ = State::kAvatarCommand;
      else if (avatar_ && c == kAvatarRepeat) {
        arguments_ = 2;  // the character and the count
        state_ = State::kAvatarArguments;
      }
      break;
    case State::kEscape:
      state_ = c == '[' ? State::kParamStart : State::kText;
      break;
    case State::kParamStart:
    case State::kAfterSeparator:
      if (IsDigit(c)) state_ = State::kInNumber;
      else if (c == ';' || (state_ == State::kParamStart && (c == '=' || c == '?'))) state_ = State::kAfterSeparator;
      else if (IsQuote(c)) {
        quote_ = c;
        state_ = State::kInString;
      } else state_ = State::kText;
      break;
    case State::kInNumber:
      if (c == ';') state_ = State::kAfterSeparator;
      else if (!IsDigit(c)) state_ = State::kText;
      break;
    case State::kInString:
      if (c == quote_) state_ = State::kAfterSeparator;
      break;
    default:
      break;
  }
}

// AVATAR codes: their argument bytes are taken whatever they are, an ESC among them too.
void CodeTracker::StepAvatar(uint8_t c) {
  switch (state_) {
    case State::kAvatarCommand:
      if (c == kAvatarRepeatPattern) {
        state_ = State::kAvatarPatternLength;
        return;
      }
      arguments_ = c < kAvatarArgumentBytes.size() ? kAvatarArgumentBytes[c] : 0;
      break;
    case State::kAvatarPatternLength:
      arguments_ = static_cast<size_t>(c) + 1;  // the pattern, then the count
      break;
    default:
      --arguments_;
      break;
  }
  state_ = arguments_ > 0 ? State::kAvatarArguments : State::kText;
}

}  // namespace sysop::art_file
