// The PC's clocks: the local time of day and date, and the BIOS tick count (about 18.2
// ticks a second since midnight).
#pragma once

#include <cstdint>

namespace platform {

struct TimeOfDay {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct CalendarDate {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1;
};

// Ticks in a day, as the BIOS counts them: the count starts again from 0 at midnight.
constexpr uint32_t kTicksPerDay = 0x1800B0;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Time() = 0;
  virtual CalendarDate Date() = 0;
  virtual uint32_t BiosTicks() = 0;
  // Gives up the processor for about this long; a waiting loop sleeps here rather than spin.
  virtual void Sleep(uint32_t milliseconds) = 0;
};

// The tick count for a time of day.
uint32_t TicksAt(const TimeOfDay& time);

class HostClock final : public Clock {
 public:
  TimeOfDay Time() override;
  CalendarDate Date() override;
  uint32_t BiosTicks() override;
  void Sleep(uint32_t milliseconds) override;
};

Clock& TheClock();
// Puts another clock in place; null puts back the host's.
void UseClock(Clock* clock);

}  // namespace platform
