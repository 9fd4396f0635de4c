/*
 * Checks that parameters are numbered from 1, that an empty one still counts, and that numbers
 * past the last or below zero give an empty text.
 */
#include "platform/program_params.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramParams, NumberedFromOneAndEmptyBeyondTheLast) {
  platform::SetProgramParams({"/MSG", "/ON", ""});
  EXPECT_EQ(platform::ParamCount(), 3);
  EXPECT_EQ(platform::ParamStr(1), "/MSG");
  EXPECT_EQ(platform::ParamStr(2), "/ON");
  EXPECT_EQ(platform::ParamStr(3), "");
  EXPECT_EQ(platform::ParamStr(4), "");
  EXPECT_EQ(platform::ParamStr(-1), "");
  platform::SetProgramParams({});
  EXPECT_EQ(platform::ParamCount(), 0);
  EXPECT_EQ(platform::ParamStr(1), "");
}

}  // namespace
