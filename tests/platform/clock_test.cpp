/*
 * Checks the clocks the rest of the program tells time by: a fake one that moves when told to, the
 * conversion from time of day to BIOS ticks, and the host's own. The fake clock is set, advanced
 * and read back as date, time and ticks, so carries and midnight can be tested exactly. The host
 * clock can't be held still, so it is compared with the C library's local time and read again if a
 * second passes in between.
 */
#include "platform/clock.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <tuple>

namespace {

using platform::CalendarDate;
using platform::TimeOfDay;

// Each field is widened to int so that a failed comparison prints numbers; a byte-sized field
// would print as a character.
auto Fields(const CalendarDate& d, const TimeOfDay& t) {
  return std::make_tuple(int{d.year}, int{d.month}, int{d.day}, int{t.hour}, int{t.minute}, int{t.second},
                         int{t.hundredths});
}

TEST(FakeClock, AdvanceCarriesIntoMinutesHoursAndDays) {
  struct Case {
    CalendarDate date;
    TimeOfDay time;
    uint64_t hundredths;
    CalendarDate expected_date;
    TimeOfDay expected_time;
  };
  // Going over several month ends in one advance matters too: 40 days from 30 December is 2 to
  // reach 1 January, 31 more to 1 February, then 7 to the 8th.
  const Case cases[] = {
      {{1994, 6, 15}, {10, 20, 59, 99}, 1, {1994, 6, 15}, {10, 21, 0, 0}},
      {{1994, 6, 15}, {10, 59, 59, 50}, 50, {1994, 6, 15}, {11, 0, 0, 0}},
      {{1994, 6, 15}, {10, 0, 0, 0}, 0, {1994, 6, 15}, {10, 0, 0, 0}},
      {{1994, 6, 15}, {23, 59, 59, 99}, 1, {1994, 6, 16}, {0, 0, 0, 0}},
      {{1994, 6, 15}, {23, 0, 0, 0}, 2 * 3600 * 100, {1994, 6, 16}, {1, 0, 0, 0}},
      {{1994, 4, 30}, {23, 59, 59, 99}, 1, {1994, 5, 1}, {0, 0, 0, 0}},
      {{1994, 1, 31}, {23, 59, 59, 99}, 1, {1994, 2, 1}, {0, 0, 0, 0}},
      {{1994, 12, 31}, {23, 59, 59, 99}, 1, {1995, 1, 1}, {0, 0, 0, 0}},
      {{1995, 2, 28}, {23, 59, 59, 99}, 1, {1995, 3, 1}, {0, 0, 0, 0}},
      {{1996, 2, 28}, {23, 59, 59, 99}, 1, {1996, 2, 29}, {0, 0, 0, 0}},
      {{1996, 2, 29}, {23, 59, 59, 99}, 1, {1996, 3, 1}, {0, 0, 0, 0}},
      {{1900, 2, 28}, {12, 0, 0, 0}, 86400 * 100, {1900, 3, 1}, {12, 0, 0, 0}},
      {{2000, 2, 28}, {12, 0, 0, 0}, 86400 * 100, {2000, 2, 29}, {12, 0, 0, 0}},
      {{1996, 2, 27}, {12, 30, 0, 0}, 3 * 86400 * 100 + 45, {1996, 3, 1}, {12, 30, 0, 45}},
      {{1994, 12, 30}, {0, 0, 0, 0}, 40 * 86400 * 100, {1995, 2, 8}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    platform::FakeClock clock;
    clock.Set(c.date, c.time);
    clock.Advance(c.hundredths);
    EXPECT_EQ(Fields(clock.Date(), clock.Time()), Fields(c.expected_date, c.expected_time))
        << c.date.year << "-" << int{c.date.month} << "-" << int{c.date.day} << " +" << c.hundredths;
  }
}

TEST(FakeClock, TicksFollowTheTimeAndStartAgainAtMidnight) {
  platform::FakeClock clock;
  // Rounded down, the count goes from 1573003 to 1573021 in the first second. The next one crosses
  // midnight, where a difference would wrap, so the new count is compared with a small bound
  // instead.
  clock.Set({1994, 6, 15}, {23, 59, 58, 0});
  uint32_t before = clock.BiosTicks();
  clock.AdvanceSeconds(1);
  EXPECT_EQ(clock.BiosTicks() - before, 18u);
  clock.AdvanceSeconds(1);
  EXPECT_LT(clock.BiosTicks(), 20u);
  EXPECT_EQ(clock.Date().day, 16);
}

TEST(TicksAt, CountsAbout18Point2TicksASecondFromMidnight) {
  struct Case {
    TimeOfDay time;
    uint32_t ticks;
  };
  // Fractions of a tick are dropped: 5 hundredths come to 0.91 of a tick and give 0, 6 come to
  // 1.09 and give 1.
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},
      {{0, 0, 0, 5}, 0},
      {{0, 0, 0, 6}, 1},            // one tick is about 55 ms
      {{0, 0, 1, 0}, 18},
      {{0, 0, 10, 0}, 182},
      {{1, 0, 0, 0}, 65543},        // 0x1800B0 / 24
      {{12, 0, 0, 0}, 0x1800B0 / 2},
      {{23, 59, 59, 99}, platform::kTicksPerDay - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::TicksAt(c.time), c.ticks)
        << int{c.time.hour} << ":" << int{c.time.minute} << ":" << int{c.time.second} << "." << int{c.time.hundredths};
  }
}

// A tick delay counts ticks as they come: within a day the count never goes back and never
// skips one.
TEST(TicksAt, NeverGoesBackOrSkipsWithinADay) {
  platform::FakeClock clock;
  clock.Set({1994, 6, 15}, {0, 0, 0, 0});
  uint32_t previous = clock.BiosTicks();
  // Stops at 23:59:59.99; one more step would restart the count.
  for (int step = 1; step < 86400 * 100; ++step) {
    clock.Advance(1);
    uint32_t ticks = clock.BiosTicks();
    // The subtraction is unsigned, so a step back wraps to a huge value and fails the same check
    // as a skip.
    ASSERT_LE(ticks - previous, 1u) << "at step " << step;
    previous = ticks;
  }
  EXPECT_EQ(previous, platform::kTicksPerDay - 1);
}

TEST(HostClock, GivesTheLocalTimeAndDate) {
  platform::HostClock clock;
  for (int attempt = 0;; ++attempt) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    TimeOfDay time = clock.Time();
    CalendarDate date = clock.Date();
    EXPECT_LT(time.hour, 24);
    EXPECT_LT(time.minute, 60);
    EXPECT_LT(time.second, 60);
    EXPECT_LT(time.hundredths, 100);
    EXPECT_LT(clock.BiosTicks(), platform::kTicksPerDay);
    // Read again if the second turned over between the two readings.
    if (attempt < 3 && (time.second != local.tm_sec || std::time(nullptr) != now)) continue;
    EXPECT_EQ(date.year, local.tm_year + 1900);
    EXPECT_EQ(date.month, local.tm_mon + 1);
    EXPECT_EQ(date.day, local.tm_mday);
    EXPECT_EQ(time.hour, local.tm_hour);
    EXPECT_EQ(time.minute, local.tm_min);
    break;
  }
}

TEST(TheClock, IsTheHostsUnlessAnotherIsPut) {
  platform::FakeClock fake;
  fake.Set({1994, 6, 15}, {12, 0, 0, 0});
  platform::UseClock(&fake);
  EXPECT_EQ(&platform::TheClock(), &fake);
  // The fake is a local, so it must be taken out before the test returns.
  platform::UseClock(nullptr);
  EXPECT_NE(dynamic_cast<platform::HostClock*>(&platform::TheClock()), nullptr);
}

}  // namespace
