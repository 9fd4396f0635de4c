/*
 * Checks the plain decimal text of 32-bit numbers, including the lowest, whose positive
 * counterpart does not fit in 32 bits, and the test of a single bit in a byte.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(NumberText, DecimalWithSignAndNoPadding) {
  struct Case {
    int32_t value;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{-5, "-5"}, Case{255, "255"}, Case{7, "7"},
                        Case{INT32_MIN, "-2147483648"}, Case{INT32_MAX, "2147483647"}}) {
    EXPECT_EQ(platform::NumberText(c.value), c.text);
  }
}

TEST(TestBit, EachBitAgainstItsMask) {
  // 8 is binary 1000, with bit 3 set; 7 is 0111, without it.
  EXPECT_TRUE(platform::TestBit(3, 8));
  EXPECT_FALSE(platform::TestBit(3, 7));
  EXPECT_TRUE(platform::TestBit(0, 255));
  for (int bit = 0; bit < 8; ++bit) {
    EXPECT_TRUE(platform::TestBit(bit, static_cast<uint8_t>(1u << bit))) << bit;
    EXPECT_FALSE(platform::TestBit(bit, static_cast<uint8_t>(~(1u << bit)))) << bit;
  }
}

}  // namespace
