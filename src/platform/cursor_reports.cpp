/*
 * Picks cursor reports (ESC [ row ; column R) out of a byte stream and passes the rest on as keys.
 * Feed gives each byte to Step, which holds a possible report until it completes or fails; Release
 * hands a failed one back in order. With no report expected, bytes pass straight through.
 */
#include "platform/cursor_reports.h"

namespace platform {

void CursorReportFilter::Feed(std::string_view bytes, std::string& keys) {
  for (char c : bytes) {
    if (expected_ == 0) {
      keys.push_back(c);
      continue;
    }
    if (Step(c)) continue;
    // Not a report after all: what was held is the caller's, and this byte may begin one.
    Release(keys);
    // Release left the state idle, so only an ESC is taken here: of ESC [ ESC, two bytes become
    // keys and the third is held.
    if (!Step(c)) keys.push_back(c);
  }
  // After EndWait, a sequence cut off by the piece's end is not held for the next.
  if (whole_pieces_) Release(keys);
}

bool CursorReportFilter::Step(char c) {
  const bool digit = c >= '0' && c <= '9';
  switch (state_) {
    case State::kIdle:
      if (c != '\x1b') return false;
      state_ = State::kEscape;
      break;
    case State::kEscape:
      if (c != '[') return false;
      state_ = State::kBracket;
      break;
    case State::kBracket:
    case State::kRow:
      if (digit && digits_ < kMaxDigits) {
        row_ = row_ * 10 + (c - '0');
        ++digits_;
        state_ = State::kRow;
      } else if (c == ';' && state_ == State::kRow) {
        digits_ = 0;
        state_ = State::kColumnStart;
      } else {
        return false;
      }
      break;
    case State::kColumnStart:
    case State::kColumn:
      if (digit && digits_ < kMaxDigits) {
        column_ = column_ * 10 + (c - '0');
        ++digits_;
        state_ = State::kColumn;
      } else if (c == 'R' && state_ == State::kColumn) {
        reports_.push_back({row_, column_});
        --expected_;
        // ESC [12;40R gives {12, 40}, and none of its bytes reach the keys.
        held_.clear();
        state_ = State::kIdle;
        digits_ = 0;
        row_ = column_ = 0;
        return true;
      } else {
        return false;
      }
      break;
  }
  held_.push_back(c);
  return true;
}

void CursorReportFilter::Release(std::string& keys) {
  keys += held_;
  held_.clear();
  state_ = State::kIdle;
  digits_ = 0;
  row_ = column_ = 0;
}

void CursorReportFilter::EndWait(std::string& keys) {
  whole_pieces_ = true;
  Release(keys);
}

// Reports already collected stay for TakeReports.
void CursorReportFilter::Stop(std::string& keys) {
  Release(keys);
  expected_ = 0;
}

std::vector<CursorReport> CursorReportFilter::TakeReports() {
  std::vector<CursorReport> taken;
  taken.swap(reports_);
  return taken;
}

}  // namespace platform
