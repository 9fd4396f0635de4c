// A clock for unit tests.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform {

// A clock that stands still until a test moves it.
class FakeClock final : public Clock {
 public:
  void Set(CalendarDate date, TimeOfDay time);
  // Moves forward by whole hundredths of a second, across midnight into the next day.
  void Advance(uint64_t hundredths);
  void AdvanceSeconds(uint64_t seconds) { Advance(seconds * 100); }
  TimeOfDay Time() override { return time_; }
  CalendarDate Date() override { return date_; }
  uint32_t BiosTicks() override { return TicksAt(time_); }
  // Sleeping moves a fake clock on, so a loop that waits for it ends without real time.
  void Sleep(uint32_t milliseconds) override { Advance((milliseconds + 9) / 10); }

 private:
  CalendarDate date_;
  TimeOfDay time_;
};

}  // namespace platform
