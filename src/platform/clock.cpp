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

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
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

void FakeClock::Set(CalendarDate date, TimeOfDay time) {
  date_ = date;
  time_ = time;
}

void FakeClock::Advance(uint64_t hundredths) {
  uint64_t total = ((uint64_t{time_.hour} * 60 + time_.minute) * 60 + time_.second) * 100 +
                   time_.hundredths + hundredths;
  constexpr uint64_t kDay = 86400ull * 100;
  for (uint64_t days = total / kDay; days > 0; --days) {
    if (++date_.day > DaysInMonth(date_.year, date_.month)) {
      date_.day = 1;
      if (++date_.month > 12) {
        date_.month = 1;
        ++date_.year;
      }
    }
  }
  total %= kDay;
  time_.hundredths = static_cast<uint8_t>(total % 100);
  time_.second = static_cast<uint8_t>(total / 100 % 60);
  time_.minute = static_cast<uint8_t>(total / 6000 % 60);
  time_.hour = static_cast<uint8_t>(total / 360000);
}

Clock& TheClock() { return *current; }
void UseClock(Clock* clock) { current = clock ? clock : &host_clock; }

}  // namespace platform
