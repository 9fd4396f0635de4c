/*
 * Checks that detecting the multitasker sets the door's flag and version, the screen's output path
 * and status page 5 together, with the fake absent and then present. The pause relies on that
 * flag, so detection has to come first. A last test detects with no fake installed.
 */
#include "door/desqview.h"

#include <gtest/gtest.h>

#include "platform/local_console.h"
#include "platform/multitasker.h"
#include "support/fake_multitasker.h"
#include "term/status_line.h"

namespace {

class DesqviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetScreen();
    platform::UseMultitasker(&multitasker);
  }
  void TearDown() override {
    platform::UseMultitasker(nullptr);
    // The flag is global and would carry over into later tests.
    door::DesqviewPresent = false;
  }
  platform::FakeMultitasker multitasker;
};

TEST_F(DesqviewTest, AbsentMeansNoCallsAndVideoMemory) {
  door::DesqviewDetect();
  EXPECT_FALSE(door::DesqviewPresent);
  door::DesqviewPause();
  EXPECT_EQ(multitasker.api_calls, 0);
  EXPECT_FALSE(platform::Screen().BiosOutput());
  EXPECT_EQ(term::StatusPageText(5).text, "Desqview support mode is Off");
}

TEST_F(DesqviewTest, PresentGivesItsVersionAndTakesTheTimeSlice) {
  struct Case {
    uint8_t major, minor;
    const char* shown;
  };
  // The minor version is shown without padding, so 2 and 1 give "v2.1".
  for (const Case& c : {Case{2, 60, "v2.60"}, Case{2, 1, "v2.1"}}) {
    multitasker.present = true;
    multitasker.major = c.major;
    multitasker.minor = c.minor;
    door::DesqviewDetect();
    EXPECT_TRUE(door::DesqviewPresent);
    EXPECT_EQ(door::DesqviewMajor, c.major);
    EXPECT_EQ(door::DesqviewMinor, c.minor);
    EXPECT_EQ(term::StatusPageText(5).text,
              std::string("Desqview support mode is On, Running under Desqview ") + c.shown);
  }
  EXPECT_TRUE(platform::Screen().BiosOutput());
  // Counting from here leaves out the calls made by the detections above.
  int before = multitasker.api_calls;
  door::DesqviewPause();
  EXPECT_EQ(multitasker.api_calls, before + 3);
  EXPECT_EQ(multitasker.last_api_function, 0x1025);
}

TEST(DesqviewHost, TheHostHasNoMultitasker) {
  platform::UseMultitasker(nullptr);
  door::DesqviewDetect();
  EXPECT_FALSE(door::DesqviewPresent);
}

}  // namespace
