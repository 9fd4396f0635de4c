/*
 * Keeps a date and a time of day that change only when set or advanced, carrying overflow from
 * hundredths up to years.
 */
#include "support/fake_clock.h"

namespace platform {
namespace {

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

void FakeClock::Set(CalendarDate date, TimeOfDay time) {
  date_ = date;
  time_ = time;
}

void FakeClock::Advance(uint64_t hundredths) {
  // The time of day is counted in hundredths since midnight. From 23:59:59.50, advancing 100 gives
  // 8640050: one whole day and 50 left, so 00:00:00.50 on the next date.
  uint64_t total = ((uint64_t{time_.hour} * 60 + time_.minute) * 60 + time_.second) * 100 +
                   time_.hundredths + hundredths;
  constexpr uint64_t kDay = 86400ull * 100;
  // Days are stepped singly so that each month's own length and leap years apply.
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

}  // namespace platform
