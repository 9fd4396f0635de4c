/*
 * Checks how a log name is built from its template and how a log line reaches its file, with a
 * fixed clock and session so that results compare as exact text. The name tests call ExpandLogName
 * directly; the others set a template, call WriteLog and look at the file, the notices or the
 * local screen. SetUp fills the shared state afresh, and a test changes just what it needs.
 */
#include "door/system_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/drop_files.h"
#include "platform/clock.h"
#include "platform/record_bytes.h"
#include "platform/record_file.h"
#include "support/bbs_fixture.h"
#include "support/fake_clock.h"

namespace {

using test_support::ReadFile;
using test_support::WriteFile;

class SystemLogTest : public test_support::BbsFixture {
 protected:
  void SetUp() override {
    BbsFixture::SetUp();
    clock.Set({2026, 3, 7}, {9, 5, 3, 40});
    platform::UseClock(&clock);
    // Session and Config are globals: without the fresh records, a name or AvatarMode set by one
    // test would still hold in the next.
    door::Session = door::SessionInfo{};
    door::Session.UserName = "First Middle Last";
    door::Session.SysopName = "Sam Keeper";
    door::Session.LineNumber = 12;
    door::Session.Baud = 14400;
    door::Session.RemoteActive = true;
    door::Session.ComPort = 1;
    door::Session.TimeLeft = 45;
    door::Config = door::ConfigRecord{};
    platform::PutText(door::Config.bytes, door::config::kLogText, 100, "Board");
  }
  // The clock is a member of this fixture and dies with it, so the program must stop pointing at
  // it first.
  void TearDown() override {
    platform::UseClock(nullptr);
    BbsFixture::TearDown();
  }
  void Template(const std::string& text) {
    platform::PutText(door::Config.bytes, door::config::kLogTemplate, 255, text);
  }
  platform::FakeClock clock;
};

TEST_F(SystemLogTest, TemplateCodes) {
  struct Case {
    const char* log_template;
    const char* name;
  };
  // An unknown code after an asterisk vanishes with it (RA*X.LOG gives RA.LOG), while one after an
  // at sign stays as written (@Q). A marker that ends the template or stands before another
  // marker's code is dropped, as in @*N.
  const Case cases[] = {
      {"C:\\RA\\RA*N.LOG", "C:\\RA\\RA12.LOG"},
      {"RA*n.LOG", "RA12.LOG"},
      {"RA*X.LOG", "RA.LOG"},
      {"RA**N.LOG", "RA12.LOG"},
      {"@*N", "12"},
      {"*@N", "First Middle Last"},
      {"@N.LOG", "First Middle Last.LOG"},
      {"@F-@f-@L-@l", "First-First-Middle Last-Middle Last"},
      {"@S@B", "Sam KeeperBoard"},
      {"@1 @2 @3 @4 @5", "2 14400 45 12 1"},
      {"@Q@@Z", "@Q@Z"},
      {"LOG*", "LOG"},
      {"LOG@", "LOG"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(door::ExpandLogName(c.log_template), c.name) << c.log_template;
  door::Session.UserName = "Single";
  door::Session.AvatarMode = true;
  door::Session.RemoteActive = false;
  // A one-word name serves as both first and last name. With the two flags changed, @5 goes from 1
  // to 3 and @1 from 2 to 0, although ComPort is still 1.
  EXPECT_EQ(door::ExpandLogName("@F @L @5 @1"), "Single Single 3 0");
}

TEST_F(SystemLogTest, SubstitutedValuesCannotMoveTheFile) {
  struct Case {
    const char* user_name;
    const char* log_template;
    const char* name;
  };
  // Separators in the user's name and pairs of adjacent dots become underscores, one for each
  // character: ../ twice gives six. A lone dot stays, so x...y gives x__.y.
  const Case cases[] = {
      {"../../etc/passwd", "LOGS\\@N.LOG", "LOGS\\______etc_passwd.LOG"},
      {"a\\b c", "@F\\@L", "a_b\\c"},
      {"..", "@N", "__"},
      // ".." put together from two codes, or from a code and the template's own dot.
      {". .", "LOGS\\@F@L\\X.LOG", "LOGS\\__\\X.LOG"},
      {".", "LOGS\\@N.\\X", "LOGS\\_.\\X"},
      {"x...y", "@N", "x__.y"},
  };
  for (const Case& c : cases) {
    door::Session.UserName = c.user_name;
    EXPECT_EQ(door::ExpandLogName(c.log_template), c.name) << c.user_name;
  }
  // The sysop's own settings place the file as the template does; only a NUL goes.
  door::Session.SysopName = std::string("a\0b", 3);
  EXPECT_EQ(door::ExpandLogName("@S"), "a_b");
  door::Session.SysopName = "..\\Sam";
  platform::PutText(door::Config.bytes, door::config::kLogText, 100, "C:\\RA\\LOGS");
  EXPECT_EQ(door::ExpandLogName("@B\\RA*N.LOG"), "C:\\RA\\LOGS\\RA12.LOG");
  EXPECT_EQ(door::ExpandLogName("@S.LOG"), "..\\Sam.LOG");
}

TEST_F(SystemLogTest, LineFormatAndTag) {
  struct Case {
    int32_t line;
    uint8_t month;
    const char* expected;
  };
  const Case cases[] = {
      {2, 3, "> 07-Mer 09:05:03 RA02 User disconnected after lockout message\r\n"},
      {0, 1, "> 07-Jan 09:05:03 RA00 User disconnected after lockout message\r\n"},
      {123, 12, "> 07-Dec 09:05:03 RA123 User disconnected after lockout message\r\n"},
  };
  Template(ra_dir + "/SYSTEM.LOG");
  for (const Case& c : cases) {
    // WriteLog appends, so a file left by the previous case would put two lines in the comparison.
    std::filesystem::remove(ra_dir + "/SYSTEM.LOG");
    door::Session.LineNumber = c.line;
    clock.Set({2026, c.month, 7}, {9, 5, 3, 99});
    door::WriteLog("User disconnected after lockout message");
    EXPECT_EQ(ReadFile(ra_dir + "/SYSTEM.LOG"), c.expected);
  }
  EXPECT_TRUE(notices.lines.empty());
}

TEST_F(SystemLogTest, AppendsAfterCuttingTheEndOfFileMark) {
  Template(ra_dir + "/RA*N.LOG");
  WriteFile(ra_dir + "/RA12.LOG", "> earlier line\r\n\x1a");
  // Starts from another mode, so that the last check proves WriteLog leaves read-write behind and
  // not the mode it found.
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  door::WriteLog("Brindlecourt: Updating Screen");
  EXPECT_EQ(ReadFile(ra_dir + "/RA12.LOG"),
            "> earlier line\r\n> 07-Mer 09:05:03 RA12 Brindlecourt: Updating Screen\r\n");
  EXPECT_EQ(platform::RecordFileMode(), platform::kModeReadWrite);
}

TEST_F(SystemLogTest, ALogThatCannotBeWrittenIsReportedAndTheDoorGoesOn) {
  Template(ra_dir + "/no-such-dir/RA.LOG");
  door::WriteLog("text");
  EXPECT_EQ(notices.lines, std::vector<std::string>{"Error writing log!"});
  EXPECT_EQ(platform::Screen().CellAt(1, 1).character, 'E');
}

TEST_F(SystemLogTest, AnEmptyTemplateWritesTheLineOnTheLocalScreen) {
  Template("");
  door::WriteLog("Hello");
  const platform::TextScreen& screen = platform::Screen();
  std::string row;
  // The line is 28 characters long; column 29 shows that nothing follows it.
  for (int x = 1; x <= 29; ++x) row += static_cast<char>(screen.CellAt(x, 1).character);
  EXPECT_EQ(row, "> 07-Mer 09:05:03 RA12 Hello ");
  EXPECT_EQ(screen.WhereY(), 2);
  EXPECT_TRUE(notices.lines.empty());
}

}  // namespace
