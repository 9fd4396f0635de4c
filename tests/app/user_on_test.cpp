/*
 * Checks how the records of USERON.BBS are read, filtered, given a status text and entered in the
 * tables kept per line. The first fixture takes these steps one by one, mostly on records built in
 * memory; the second runs them together over a whole file: open, clear the tables, then read,
 * filter and enter each record until the end, and close. The filter reads its switches from the
 * global app::Options, and opening depends on the global record file mode, so a case has to set
 * both before the calls that use them.
 */
#include "app/user_on.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/command_line.h"
#include "app/fatal_error.h"
#include "door/drop_files.h"
#include "platform/record_file.h"
#include "support/bbs_fixture.h"

namespace {

using test_support::BbsFixture;
using test_support::OnlineUser;
using test_support::UserOnBytes;
using test_support::WriteFile;

// Builds the record from the same byte layout that the file holds, so the functions under test
// decode it as they would one read from disk. std::copy does not check the target's size:
// UserOnBytes must not give more bytes than the record has.
app::UserOnRecord Record(const OnlineUser& user) {
  app::UserOnRecord record;
  std::vector<uint8_t> bytes = UserOnBytes(user);
  std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
  return record;
}

class UserOnTest : public BbsFixture {
 protected:
  void SetUp() override {
    BbsFixture::SetUp();
    // The options are global and would otherwise carry over from the case before.
    app::Options = app::CommandOptions{};
  }
};

TEST_F(UserOnTest, WhoCountsAsOnline) {
  struct Case {
    const char* what;
    OnlineUser user;
    app::CommandOptions options;
    bool counts;
  };
  const app::CommandOptions none{}, hid{.OptHid = true}, no_local{.OptNoLocal = true};
  // Each row changes one thing against the plain user, so a failure points at a single rule. For
  // the status the edges are tried: 8 and 255 count, 9 and 254 do not. For the line, 0 is refused
  // and 255, the highest a byte can hold, is accepted. Attribute bit 0x01 hides a user unless /HID
  // is given, while 0x08 does not affect the listing.
  const std::vector<Case> cases = {
      {"plain user", {.name = "A", .line = 2}, none, true},
      {"hidden", {.name = "A", .line = 2, .attribute = 0x01}, none, false},
      {"hidden with /HID", {.name = "A", .line = 2, .attribute = 0x01}, hid, true},
      {"do not disturb is still listed", {.name = "A", .line = 2, .attribute = 0x08}, none, true},
      {"local login", {.name = "A", .line = 2, .baud = 0}, none, true},
      {"local login with /NOLOCAL", {.name = "A", .line = 2, .baud = 0}, no_local, false},
      {"remote with /NOLOCAL", {.name = "A", .line = 2, .baud = 14400}, no_local, true},
      {"nobody on the record", {.name = "", .line = 2}, none, false},
      {"status 8", {.name = "A", .line = 2, .status = 8}, none, true},
      {"status 9", {.name = "A", .line = 2, .status = 9}, none, false},
      {"status 254", {.name = "A", .line = 2, .status = 254}, none, false},
      {"status 255", {.name = "A", .line = 2, .status = 255}, none, true},
      {"line 0 is no line", {.name = "A", .line = 0}, none, false},
      {"line 255", {.name = "A", .line = 255}, none, true},
  };
  for (const Case& c : cases) {
    // CountsAsOnline takes only the record, so the switches have to reach it through the global.
    app::Options = c.options;
    EXPECT_EQ(app::CountsAsOnline(Record(c.user)), c.counts) << c.what;
  }
}

TEST_F(UserOnTest, StatusTextFromTheTableTheDescriptionOrTheActivityFile) {
  struct Case {
    const char* what;
    OnlineUser user;
    const char* activity;  // null: no USERDOES file
    std::string text;
  };
  // The order of choice is the activity file first, then the record's description for status 255,
  // then the table text. An activity file that exists but is empty still wins: status 2 then gives
  // an empty text and not its table entry. Of a file with several lines the first is taken,
  // without its line end, and a description of 150 characters is cut to 110.
  const std::vector<Case> cases = {
      {"status 0", {.name = "A", .line = 3, .status = 0}, nullptr, "Browsing (In a menu)"},
      {"status 3", {.name = "A", .line = 3, .status = 3}, nullptr, "In a door/extranal Utility"},
      {"status 7", {.name = "A", .line = 3, .status = 7}, nullptr, "New user Login"},
      {"status 8 is empty", {.name = "A", .line = 3, .status = 8}, nullptr, ""},
      {"status 255", {.name = "A", .line = 3, .status = 255, .description = "Playing chess"}, nullptr, "Playing chess"},
      {"status 255 empty", {.name = "A", .line = 3, .status = 255}, nullptr, ""},
      {"activity wins over a table text", {.name = "A", .line = 3, .status = 1}, "In the file areas\r\nsecond\r\n", "In the file areas"},
      {"activity wins over status 255", {.name = "A", .line = 3, .status = 255, .description = "x"}, "Mine", "Mine"},
      {"activity for status 8", {.name = "A", .line = 3, .status = 8}, "Away", "Away"},
      {"empty activity file", {.name = "A", .line = 3, .status = 2}, "", ""},
      {"activity without a line end", {.name = "A", .line = 3, .status = 2}, "no end", "no end"},
      {"overlong description", {.name = "A", .line = 3, .status = 255, .description = std::string(150, 'd')}, nullptr, std::string(110, 'd')},
  };
  for (const Case& c : cases) {
    // A file left by the case before would win over the table and the description. Removing one
    // that does not exist is no error.
    std::filesystem::remove(ra_dir + "/userdoes.3");
    if (c.activity) WriteFile(ra_dir + "/userdoes.3", c.activity);
    EXPECT_EQ(app::StatusText(Record(c.user)), c.text) << c.what;
  }
  WriteFile(ra_dir + "/USERDOES.3", std::string(300, 'x') + "\r\n");
  EXPECT_EQ(app::StatusText(Record({.name = "A", .line = 3})), std::string(255, 'x'));
}

TEST_F(UserOnTest, NamesAreCappedAtTheirCapacity) {
  app::UserOnRecord record = Record({.name = std::string(60, 'n'), .line = 1});
  EXPECT_EQ(app::UserOnName(record), std::string(35, 'n'));
  // Byte 0 is the name's length. A damaged length of 255 must still give the 35 characters of the
  // field and not run on into the bytes behind it.
  record.bytes[0] = 255;
  EXPECT_EQ(app::UserOnName(record).size(), 35u);
}

TEST_F(UserOnTest, OwnRecordByNameOrHandleExactly) {
  SetText(exit_info, 241, "Ann Walker");
  SetText(exit_info, 507, "Rook");
  // Puts the caller's record straight into the session, without files or a door start, since
  // IsOwnRecord compares with it there.
  std::copy(exit_info.begin(), exit_info.end(), door::ExitInfo.bytes.begin());
  EXPECT_TRUE(app::IsOwnRecord(Record({.name = "Ann Walker"})));
  EXPECT_TRUE(app::IsOwnRecord(Record({.name = "Rook"})));
  // A difference in case or a trailing blank is enough to make it another user, and an empty name
  // matches nobody.
  EXPECT_FALSE(app::IsOwnRecord(Record({.name = "ann walker"})));
  EXPECT_FALSE(app::IsOwnRecord(Record({.name = "Ann Walker "})));
  EXPECT_FALSE(app::IsOwnRecord(Record({.name = ""})));
}

TEST_F(UserOnTest, TablesClearedAndLaterRecordsOverride) {
  app::ClearLineTables();
  app::EnterLine(Record({.name = "A", .line = 5, .attribute = 0x08}));
  app::EnterLine(Record({.name = "B", .line = 9}));
  app::EnterLine(Record({.name = "C", .line = 5}));
  EXPECT_TRUE(app::OnlineLines[5]);
  EXPECT_FALSE(app::NoDisturbLines[5]);
  EXPECT_TRUE(app::OnlineLines[9]);
  EXPECT_FALSE(app::OnlineLines[6]);
  app::ClearLineTables();
  EXPECT_FALSE(app::OnlineLines[5]);
  EXPECT_FALSE(app::OnlineLines[9]);
}

TEST_F(UserOnTest, ReadingTheFileRecordByRecord) {
  online = {{.name = "One", .line = 1}, {.name = "Two", .line = 2}};
  WriteFiles();
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  ASSERT_TRUE(app::OpenUserOn());
  std::vector<std::string> names;
  // The end is asked for before each read, because a read at the end fails instead of giving an
  // empty record.
  while (!app::UserOnAtEnd()) {
    ASSERT_TRUE(app::ReadUserOnRecord());
    names.push_back(app::UserOnName(app::UserOn));
  }
  app::CloseUserOn();
  EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
}

TEST_F(UserOnTest, EmptyOrRaggedFileFailsAtTheReadThatCannotBeWhole) {
  online = {{.name = "One", .line = 1}};
  WriteFiles();
  // One whole record of 214 bytes and 13 bytes of a second. After the first read 13 bytes are
  // left, so the end is not reached yet and the next read fails.
  std::filesystem::resize_file(ra_dir + "/USERON.BBS", 214 + 13);
  ASSERT_TRUE(app::OpenUserOn());
  EXPECT_TRUE(app::ReadUserOnRecord());
  EXPECT_FALSE(app::UserOnAtEnd());
  EXPECT_FALSE(app::ReadUserOnRecord());
  app::CloseUserOn();
  std::filesystem::resize_file(ra_dir + "/USERON.BBS", 0);
  // An empty file opens without error; the failure shows at the first read.
  ASSERT_TRUE(app::OpenUserOn());
  EXPECT_FALSE(app::ReadUserOnRecord());
  app::CloseUserOn();
}

TEST_F(UserOnTest, TheOpenUsesTheCurrentRecordMode) {
  WriteFiles();
  std::filesystem::permissions(ra_dir + "/USERON.BBS", std::filesystem::perms::owner_read);
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  EXPECT_TRUE(app::OpenUserOn());
  app::CloseUserOn();
  // Permission bits do not stop root, so the refusal can be checked only under another user.
  if (geteuid() != 0) {
    // The mode the drop-file reader leaves asks for writing too, which a read-only file refuses.
    platform::SetRecordFileMode(platform::kModeReadWrite);
    EXPECT_FALSE(app::OpenUserOn());
  }
  std::filesystem::remove(ra_dir + "/USERON.BBS");
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  EXPECT_FALSE(app::OpenUserOn());
}

TEST_F(UserOnTest, FatalErrorShowsAnEmptyLineAndTheMessageThenExits) {
  WriteFiles();
  EXPECT_EQ(ExitCodeOf([] { app::FatalError("Error reading USERON.BBS!"); }), 1);
  EXPECT_EQ(notices.lines, std::vector<std::string>{"Error reading USERON.BBS!"});
  platform::TextScreen& screen = platform::Screen();
  // The blank first row is the empty line, the message stands in row 2 and the cursor has gone on
  // to row 3.
  EXPECT_EQ(screen.CellAt(1, 1).character, ' ');
  EXPECT_EQ(screen.CellAt(1, 2).character, 'E');
  EXPECT_EQ(screen.WhereY(), 3);
}

}  // namespace

namespace {

// One pass over a laid-out USERON.BBS as the list makes it: who counts, with what status
// text, and the tables it leaves, under every combination of /HID, /NOLOCAL and /DIST.
class OnlinePassTest : public UserOnTest {
 protected:
  void SetUp() override {
    UserOnTest::SetUp();
    online = {
        {.name = "Plain Remote", .line = 1, .baud = 9600, .status = 0},
        {.name = "Hidden Remote", .line = 2, .baud = 9600, .status = 1, .attribute = 0x01},
        {.name = "Quiet Remote", .line = 3, .baud = 2400, .status = 2, .attribute = 0x08},
        {.name = "Local Sysop", .line = 4, .baud = 0, .status = 3},
        {.name = "Status Eight", .line = 5, .baud = 1200, .status = 8},
        {.name = "Status Nine", .line = 6, .baud = 1200, .status = 9},
        {.name = "Status Two54", .line = 7, .baud = 1200, .status = 254},
        {.name = "Own Words", .line = 8, .baud = 1200, .status = 255, .description = "Writing a poem"},
        {.name = "With Activity", .line = 9, .baud = 1200, .status = 4},
        {.name = "", .line = 10, .status = 0},
        {.name = "Hidden Quiet Local", .line = 11, .baud = 0, .status = 0, .attribute = 0x09},
    };
    WriteFiles();
    // One activity file has an upper-case name and the other a lower-case one; both must be found.
    WriteFile(ra_dir + "/USERDOES.9", "Playing a door game\r\n");
    WriteFile(ra_dir + "/userdoes.5", "Reading bulletins\r\n");
  }

  std::vector<std::string> Pass() {
    std::vector<std::string> rows;
    platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
    EXPECT_TRUE(app::OpenUserOn());
    // The tables still hold the lines of the pass before. Since a record that does not count skips
    // EnterLine, its line stays false only because of this clearing.
    app::ClearLineTables();
    while (!app::UserOnAtEnd()) {
      EXPECT_TRUE(app::ReadUserOnRecord());
      if (!app::CountsAsOnline(app::UserOn)) continue;
      app::EnterLine(app::UserOn);
      // Name and text are taken now, as the next read replaces the contents of app::UserOn.
      rows.push_back(app::UserOnName(app::UserOn) + "|" + app::StatusText(app::UserOn));
    }
    app::CloseUserOn();
    return rows;
  }
};

TEST_F(OnlinePassTest, EveryCombinationOfTheFilterOptions) {
  const std::vector<std::string> always = {
      "Plain Remote|Browsing (In a menu)", "Quiet Remote|Reading/Posting Messages",
      "Status Eight|Reading bulletins",    "Own Words|Writing a poem",
      "With Activity|Playing a door game",
  };
  for (int bits = 0; bits < 8; ++bits) {
    // Bit 0 is /HID, bit 1 /NOLOCAL and bit 2 /DIST: 5, for example, is /HID with /DIST. The
    // expected rows do not depend on dist, so each list must come out the same with and without
    // it.
    bool hid = bits & 1, no_local = bits & 2, dist = bits & 4;
    app::Options = app::CommandOptions{.OptNoLocal = no_local, .OptHid = hid, .OptDist = dist};
    // Built in the order of the file, as the comparison includes the order. With no option set
    // there are six rows, the five constant ones and Local Sysop; /HID alone gives eight, /NOLOCAL
    // alone five.
    std::vector<std::string> expected = {always[0]};
    if (hid) expected.push_back("Hidden Remote|Uploading/Downloading");
    expected.push_back(always[1]);
    if (!no_local) expected.push_back("Local Sysop|In a door/extranal Utility");
    expected.insert(expected.end(), always.begin() + 2, always.end());
    if (hid && !no_local) expected.push_back("Hidden Quiet Local|Browsing (In a menu)");
    SCOPED_TRACE("hid=" + std::to_string(hid) + " nolocal=" + std::to_string(no_local) +
                 " dist=" + std::to_string(dist));
    EXPECT_EQ(Pass(), expected);
    for (int line : {1, 3, 5, 8, 9}) EXPECT_TRUE(app::OnlineLines[line]) << line;
    for (int line : {6, 7, 10, 12, 255}) EXPECT_FALSE(app::OnlineLines[line]) << line;
    EXPECT_EQ(app::OnlineLines[2], hid);
    EXPECT_EQ(app::OnlineLines[4], !no_local);
    EXPECT_EQ(app::OnlineLines[11], hid && !no_local);
    EXPECT_TRUE(app::NoDisturbLines[3]);
    // A quiet user who is filtered out must not leave a no-disturb mark either.
    EXPECT_EQ(app::NoDisturbLines[11], hid && !no_local);
    for (int line : {1, 2, 4, 5, 8, 9}) EXPECT_FALSE(app::NoDisturbLines[line]) << line;
  }
}

}  // namespace
