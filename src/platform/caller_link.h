// What the driver knows of the caller's terminal, beside the serial requests: the terminal
// word of its setting, the switch to UTF-8, the cursor questions of the start, and why a
// setting could not be used. A driver without them (a test's) answers as a PC-style line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The caller's terminal as the last word of the driver's setting names it: a PC-style ANSI
// terminal, an xterm-style one taking code page 437 or speaking UTF-8, or asked at the start.
enum class CallerTerminal : uint8_t { kBbs, kVt, kUtf8, kAuto };

// A terminal's answer to ESC[6n, ESC "[" row ";" column "R", as it gave the numbers.
struct CursorReport {
  int row = 0, column = 0;
  bool operator==(const CursorReport&) const = default;
};

class CallerLink {
 public:
  virtual ~CallerLink() = default;
  // The caller's terminal as the driver's setting names it.
  virtual CallerTerminal Terminal() const { return CallerTerminal::kBbs; }
  // From now on the door's code page 437 characters go to the caller as UTF-8, and what the
  // caller types in UTF-8 reaches the door as code page 437 bytes (false: bytes as they are).
  virtual void UseUtf8(bool /*on*/) {}
  // Sends `question` to the caller and waits up to `timeout_ms` for `count` cursor position
  // reports, which are taken out of the caller's input (keys typed meanwhile stay, in order);
  // the reports that came in time, in order.
  virtual std::vector<CursorReport> AskCursorReports(std::string_view /*question*/, size_t /*count*/,
                                                     int /*timeout_ms*/) {
    return {};
  }
  // Why the last init found no usable link, as one line for the sysop; empty when unknown.
  virtual std::string AbsenceReason() const { return {}; }
};

// The current driver's (fossil_driver.h's UseFossil puts it in place with the driver).
CallerLink& TheCallerLink();

}  // namespace platform
