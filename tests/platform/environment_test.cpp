/*
 * Checks that environment lookups ignore the case of a name, prefer an exact match and never
 * settle for a longer or shorter name. Tests change the real process environment through Set,
 * which remembers the earlier values for TearDown to put back.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets variables for one test and puts the previous values back afterwards.
class EnvironmentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  void Set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first Set of a name saves its value; a later one would record the test's own value
    // as the original.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(EnvironmentTest, NamesMatchWithoutRegardToCase) {
  // With the exact name gone, only the lower-case variable can answer.
  Set("RA", std::nullopt);
  Set("ra", "/srv/bbs");
  EXPECT_EQ(platform::GetDosEnv("RA"), "/srv/bbs");
  EXPECT_EQ(platform::GetDosEnv("Ra"), "/srv/bbs");
}

TEST_F(EnvironmentTest, AnExactMatchComesFirst) {
  Set("BRINDLE_TEST_DIR", "upper");
  Set("brindle_test_dir", "lower");
  EXPECT_EQ(platform::GetDosEnv("BRINDLE_TEST_DIR"), "upper");
  EXPECT_EQ(platform::GetDosEnv("brindle_test_dir"), "lower");
}

TEST_F(EnvironmentTest, UnsetAndLongerNamesGiveNothing) {
  Set("BRINDLE_TEST_RA", std::nullopt);
  Set("brindle_test_ra", std::nullopt);
  Set("BRINDLE_TEST_RAX", "longer");
  Set("BRINDLE_TEST_R", "shorter");
  EXPECT_EQ(platform::GetDosEnv("BRINDLE_TEST_RA"), "");
  EXPECT_EQ(platform::GetDosEnv("brindle_test_ra"), "");
  // The value itself contains an equals sign, so the name must end at the first one.
  Set("BRINDLE_TEST_EQ", "a=b");
  EXPECT_EQ(platform::GetDosEnv("brindle_test_eq"), "a=b");
}

}  // namespace
