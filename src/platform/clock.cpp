#include "platform/clock.h"

#include <ctime>

namespace platform {
namespace {

struct LocalNow {
  std::tm fields{};
  long microseconds = 0;
};

// The door asks for the time on every key poll: the conversion to local time is made once
// a second and kept, and the clock read is the coarse one (a few ns against some 30 for the
// fine one). Its tick of 1 to 4 ms is finer than the PC's 55 ms that door time is kept in.
LocalNow Now() {
  static time_t converted_second = -1;
  static std::tm converted{};
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (now.tv_sec != converted_second) {
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &converted);
    converted_second = now.tv_sec;
  }
  LocalNow result;
  result.fields = converted;
  result.microseconds = now.tv_nsec / 1000;
  return result;
}

HostClock host_clock;
Clock* current = &host_clock;

}  // namespace

uint32_t TicksAt(const TimeOfDay& time) {
  uint64_t hundredths =
      ((uint64_t{time.hour} * 60 + time.minute) * 60 + time.second) * 100 + time.hundredths;
  return static_cast<uint32_t>(hundredths * kTicksPerDay / (86400ull * 100));
}

TimeOfDay HostClock::Time() {
  LocalNow now = Now();
  return TimeOfDay{static_cast<uint8_t>(now.fields.tm_hour), static_cast<uint8_t>(now.fields.tm_min),
                   static_cast<uint8_t>(now.fields.tm_sec), static_cast<uint8_t>(now.microseconds / 10000)};
}

CalendarDate HostClock::Date() {
  LocalNow now = Now();
  return CalendarDate{static_cast<uint16_t>(now.fields.tm_year + 1900),
                      static_cast<uint8_t>(now.fields.tm_mon + 1), static_cast<uint8_t>(now.fields.tm_mday)};
}

uint32_t HostClock::BiosTicks() { return TicksAt(Time()); }

void HostClock::Sleep(uint32_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  nanosleep(&wait, nullptr);
}

Clock& TheClock() { return *current; }
void UseClock(Clock* clock) { current = clock ? clock : &host_clock; }

}  // namespace platform
