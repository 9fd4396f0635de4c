#include "platform/way_out.h"

#include <gtest/gtest.h>

#include <exception>
#include <type_traits>

namespace {

// No handler for ordinary errors may swallow the end of the program.
static_assert(!std::is_base_of_v<std::exception, platform::ProgramEnd>);

TEST(EndProgram, ThrowsTheExitCodePastOrdinaryHandlers) {
  int exit_code = -1;
  try {
    try {
      platform::EndProgram(7);
    } catch (const std::exception&) {
      ADD_FAILURE() << "an ordinary handler caught the end of the program";
    }
  } catch (const platform::ProgramEnd& end) {
    exit_code = end.ExitCode();
  }
  EXPECT_EQ(exit_code, 7);
}

}  // namespace
