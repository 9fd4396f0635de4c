#include "app/command_line.h"

#include <gtest/gtest.h>

#include "platform/program_params.h"
#include "support/bbs_fixture.h"

namespace {

using app::CommandOptions;

class CommandLineTest : public test_support::BbsFixture {
 protected:
  // Parses the parameters; the exit code when the program ended, -1 when it went on.
  int Parse(std::vector<std::string> params) {
    platform::SetProgramParams(std::move(params));
    return ExitCodeOf([] { app::ParseCommandLine(); });
  }
};

std::string Flags(const CommandOptions& o) {
  std::string s;
  if (o.OptNoLocal) s += "NoLocal ";
  if (o.OptHid) s += "Hid ";
  if (o.OptOn) s += "On ";
  if (o.OptOff) s += "Off ";
  if (o.OptNoShow) s += "NoShow ";
  if (o.OptMsg) s += "Msg ";
  if (o.OptDist) s += "Dist ";
  return s;
}

TEST_F(CommandLineTest, AcceptedParameterLists) {
  struct Case {
    std::vector<std::string> params;
    const char* flags;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"/NOLOCAL", "/HID", "/ON", "/NOSHOW", "/MSG", "/DIST"}, "NoLocal Hid On NoShow Msg Dist "},
      {{"/off"}, "Off "},
      {{"/Msg", "/dIsT"}, "Msg Dist "},
      {{"/NOSHOW", "/OFF"}, "Off NoShow "},
      {{"", "/MSG", ""}, "Msg "},
      // Only seven parameters are looked at: the eighth is never judged.
      {{"/HID", "/MSG", "/DIST", "/ON", "/NOLOCAL", "/NOSHOW", "", "garbage", "/OFF"},
       "NoLocal Hid On NoShow Msg Dist "},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Parse(c.params), -1) << ::testing::PrintToString(c.params);
    EXPECT_EQ(Flags(app::Options), c.flags) << ::testing::PrintToString(c.params);
  }
}

TEST_F(CommandLineTest, RejectedParameterListsEndTheVisitWithTheMessage) {
  const std::vector<std::vector<std::string>> cases = {
      {"/MSG1"},         {"MSG"},          {"/HID", "/HID"}, {"/ON", "/OFF"},
      {"/OFF", "/ON"},   {"/OFF", "/NOSHOW"}, {"/NOSHOW", "/NOSHOW"}, {"/MSG", "hello"},
      {" /MSG"},         {"/M\xE4G"},       {std::string(300, 'A')},
  };
  WriteFiles();
  for (const auto& params : cases) {
    notices.lines.clear();
    EXPECT_EQ(Parse(params), 1) << ::testing::PrintToString(params);
    EXPECT_EQ(notices.lines, std::vector<std::string>{"Error reading command line"});
  }
}

TEST_F(CommandLineTest, ParametersAfterTheRejectedOneAreNotLookedAt) {
  EXPECT_EQ(Parse({"/MSG", "/BAD", "/DIST"}), 1);
  EXPECT_TRUE(app::Options.OptMsg);
  EXPECT_FALSE(app::Options.OptDist);
}

TEST_F(CommandLineTest, TheCapAt255CharactersComesBeforeTheComparison) {
  // Cut to 255 characters, a long parameter that starts with an option is still not it.
  EXPECT_EQ(Parse({"/MSG" + std::string(400, ' ')}), 1);
  // Upper-casing touches a-z only: the CP437 lower-case umlaut stays as it is.
  EXPECT_EQ(Parse({"/hid"}), -1);
  EXPECT_TRUE(app::Options.OptHid);
}

}  // namespace
