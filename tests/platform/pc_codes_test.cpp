#include "platform/pc_codes.h"

#include <gtest/gtest.h>

namespace {

// Every byte of code page 437: only a-z and A-Z have a case; accented letters and the
// box-drawing bytes stay as they are.
TEST(PcCodes, OnlyAsciiLettersChangeCase) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<uint8_t>(b);
    const uint8_t upper = b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 32) : c;
    const uint8_t lower = b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : c;
    EXPECT_EQ(platform::UpperAZ(c), upper) << b;
    EXPECT_EQ(platform::LowerAZ(c), lower) << b;
    EXPECT_EQ(static_cast<uint8_t>(platform::UpperAZ(static_cast<char>(c))), upper) << b;
  }
  EXPECT_EQ(platform::UpperAZ(std::string_view("/nOshow \x87\x81")), "/NOSHOW \x87\x81");
  EXPECT_EQ(platform::LowerAZ(std::string_view("AbC\x80\x9A")), "abc\x80\x9A");
}

}  // namespace
