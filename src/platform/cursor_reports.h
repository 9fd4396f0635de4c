// The answers to the door's own ESC[6n questions, taken out of what the caller's terminal
// sends so that they never reach the door as keys; every other byte stays, in order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/caller_link.h"

namespace platform {

class CursorReportFilter {
 public:
  // From now on `count` more reports are taken out as they come.
  void Expect(size_t count) { expected_ += count; }
  bool expecting() const { return expected_ > 0; }

  // Bytes as received, in any pieces: reports go to the list, every other byte to `keys`.
  // A report cut at the end of a piece waits for the rest, unless pieces are taken whole.
  void Feed(std::string_view bytes, std::string& keys);
  // The wait for the answers is over: what is held of a cut report goes to `keys`, and
  // a report that still comes late is taken out only when it arrives in one piece, so
  // that a key typed later is never held back.
  void EndWait(std::string& keys);
  // No more reports are taken out; what is held goes to `keys`.
  void Stop(std::string& keys);

  // The reports taken so far, in order; the list is emptied.
  std::vector<CursorReport> TakeReports();

 private:
  enum class State { kIdle, kEscape, kBracket, kRow, kColumnStart, kColumn };
  static constexpr size_t kMaxDigits = 5;

  bool Step(char c);  // false when `c` cannot continue the report being held
  void Release(std::string& keys);

  size_t expected_ = 0;
  bool whole_pieces_ = false;
  State state_ = State::kIdle;
  std::string held_;
  size_t digits_ = 0;
  int row_ = 0, column_ = 0;
  std::vector<CursorReport> reports_;
};

}  // namespace platform
