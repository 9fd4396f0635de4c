/*
 * Puts a set of RemoteAccess drop files on disk, reads them with door::ReadDropFiles() and checks
 * what reaches door::Session, which message ends the door and what is written back. A test changes
 * the byte images and the online list in memory, then WriteFiles() stores them and Read() loads
 * them, so a later change has to be made to the files themselves. The tests of the user-does file
 * and of the door's exit need a successful Read() first, because the line number found there names
 * the file.
 */
#include "door/drop_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/ways_out.h"
#include "platform/clock.h"
#include "platform/record_file.h"
#include "support/bbs_fixture.h"
#include "support/fake_clock.h"

namespace {

using test_support::BbsFixture;
using test_support::FileExists;
using test_support::ReadFile;
using test_support::WriteFile;

class DropFilesTest : public BbsFixture {
 protected:
  void SetUp() override {
    BbsFixture::SetUp();
    clock.Set({2026, 3, 7}, {10, 42, 5, 0});
    platform::UseClock(&clock);
    SetCaller("Ann Walker", 9600, 45);
    SetText(exit_info, 277, "Dunmore");
    SetText(config, 1374, "Sam Keeper");
    // The modem file counts ports from 1 and the session from 0, so this 2 becomes ComPort 1.
    modem[0] = 2;
    AddOnline({.name = "Other One", .line = 1});
    AddOnline({.name = "Ann Walker", .line = 4});
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the platform must let go of it before it is
    // destroyed.
    platform::UseClock(nullptr);
    BbsFixture::TearDown();
  }
  int Read() {
    // The result is -1 when the call returns normally and the exit code when it ends the door.
    return ExitCodeOf([] { door::ReadDropFiles(); });
  }
  // All notices joined, so that a second one shows up as a difference.
  std::string OnlyNotice() {
    std::string joined;
    for (const std::string& line : notices.lines) joined += (joined.empty() ? "" : " | ") + line;
    return joined;
  }

  platform::FakeClock clock;
};

TEST_F(DropFilesTest, RemoteCallerFillsTheSession) {
  exit_info[676] = 0x02;  // AVATAR
  WriteFiles();
  ASSERT_EQ(Read(), -1);
  const door::SessionInfo& s = door::Session;
  EXPECT_EQ(s.UserName, "Ann Walker");
  EXPECT_EQ(s.City, "Dunmore");
  EXPECT_EQ(s.SysopName, "Sam Keeper");
  EXPECT_EQ(s.TimeLeft, 45);
  EXPECT_EQ(s.Baud, 9600);
  EXPECT_TRUE(s.RemoteActive);
  EXPECT_TRUE(s.AnsiMode);
  EXPECT_TRUE(s.AvatarMode);
  EXPECT_FALSE(s.Hidden);
  EXPECT_EQ(s.LineNumber, 4);
  EXPECT_EQ(s.ComPort, 1);  // MODEM.RA says COM2
  // Reading must leave the shared file mode at read-write, whatever it used in between.
  EXPECT_EQ(platform::RecordFileMode(), platform::kModeReadWrite);
}

TEST_F(DropFilesTest, FlagBitsAreReadFromTheirBytes) {
  struct Case {
    uint8_t byte675, byte676;
    bool ansi, avatar, hidden;
  };
  // Bit 0x08 of byte 675 is ANSI; in byte 676, 0x02 is AVATAR and 0x08 is hidden. 0xF7 and 0xF5
  // set the other bits and leave these clear, so a test of the whole byte or of a wrong bit fails.
  for (const Case& c : {Case{0x08, 0x00, true, false, false}, Case{0xF7, 0xF5, false, false, false},
                        Case{0x00, 0x0A, false, true, true}, Case{0xFF, 0xFF, true, true, true}}) {
    exit_info[675] = c.byte675;
    exit_info[676] = c.byte676;
    WriteFiles();
    ASSERT_EQ(Read(), -1);
    EXPECT_EQ(door::Session.AnsiMode, c.ansi) << int(c.byte675);
    EXPECT_EQ(door::Session.AvatarMode, c.avatar) << int(c.byte676);
    EXPECT_EQ(door::Session.Hidden, c.hidden) << int(c.byte676);
  }
}

TEST_F(DropFilesTest, LocalSessionNeedsNoModemFileAndHasLineAndPortZero) {
  SetCaller("Ann Walker", 0, 65535);
  WriteFiles();
  std::filesystem::remove(line_dir + "/MODEM.RA");
  ASSERT_EQ(Read(), -1);
  EXPECT_FALSE(door::Session.RemoteActive);
  EXPECT_EQ(door::Session.LineNumber, 0);
  EXPECT_EQ(door::Session.ComPort, 0);
  EXPECT_EQ(door::Session.TimeLeft, 65535);
}

TEST_F(DropFilesTest, CallerFoundByHandleAndFirstMatchWins) {
  SetText(exit_info, 507, "Rook");
  online = {{.name = "Someone", .line = 1}, {.name = "Rook", .line = 7}, {.name = "Ann Walker", .line = 9}};
  WriteFiles();
  ASSERT_EQ(Read(), -1);
  EXPECT_EQ(door::Session.LineNumber, 7);
}

TEST_F(DropFilesTest, NameMatchIsExactAndEmptyRecordsAreNobodys) {
  // No handle in the drop file: the empty record before the caller's must not match it.
  online = {{.name = "", .line = 2}, {.name = "ann walker", .line = 3}, {.name = "Ann Walker", .line = 5}};
  WriteFiles();
  ASSERT_EQ(Read(), -1);
  EXPECT_EQ(door::Session.LineNumber, 5);
}

TEST_F(DropFilesTest, CallerMissingFromUserOnGetsLineZero) {
  online = {{.name = "Someone", .line = 1}, {.name = "Else", .line = 6}};
  WriteFiles();
  ASSERT_EQ(Read(), -1);
  EXPECT_EQ(door::Session.LineNumber, 0);
  // An online file without records is valid and means that nobody was found, unlike an empty
  // EXITINFO.BBS, which is an error.
  online.clear();
  WriteFiles();
  ASSERT_EQ(Read(), -1);
  EXPECT_EQ(door::Session.LineNumber, 0);
}

TEST_F(DropFilesTest, OverlongLengthBytesAreCappedAtTheFieldCapacity) {
  exit_info[241] = 200;
  for (size_t i = 0; i < 200; ++i) exit_info[242 + i] = 'N';
  // This must follow the loop, which runs on to byte 441 and so overwrites this length byte with
  // an N.
  exit_info[277] = 255;
  config[1374] = 255;
  WriteFiles();
  ASSERT_EQ(Read(), -1);
  // The length byte says 200, but the field holds 35 characters, so the name stops there instead
  // of running on into the next fields. The sysop's field holds 255, so that length is taken as it
  // is.
  EXPECT_EQ(door::Session.UserName, std::string(35, 'N'));
  EXPECT_EQ(door::Session.City.size(), 25u);
  EXPECT_EQ(door::Session.SysopName.size(), 255u);
}

// Each unreadable file gives its own message, exit code 1, and nothing is written back.
TEST_F(DropFilesTest, UnreadableFilesEndWithTheirMessage) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& ra, const std::string& line);
    std::string message;
  };
  const std::string ra = ra_dir;
  std::vector<Case> cases = {
      {"exitinfo missing", [](auto&, auto& l) { std::filesystem::remove(l + "/EXITINFO.BBS"); }, "Error reading EXITINFO.BBS..."},
      {"exitinfo empty", [](auto&, auto& l) { std::filesystem::resize_file(l + "/EXITINFO.BBS", 0); }, "Error reading EXITINFO.BBS..."},
      {"exitinfo one byte short", [](auto&, auto& l) { std::filesystem::resize_file(l + "/EXITINFO.BBS", 2362); }, "Error reading EXITINFO.BBS..."},
      {"exitinfo read-only", [](auto&, auto& l) { std::filesystem::permissions(l + "/EXITINFO.BBS", std::filesystem::perms::owner_read); }, "Error reading EXITINFO.BBS..."},
      {"config missing", [](auto& r, auto&) { std::filesystem::remove(r + "/CONFIG.RA"); }, "Error reading " + ra + "\\CONFIG.RA ..."},
      {"config short", [](auto& r, auto&) { std::filesystem::resize_file(r + "/CONFIG.RA", 6330); }, "Error reading " + ra + "\\CONFIG.RA ..."},
      {"modem missing", [](auto&, auto& l) { std::filesystem::remove(l + "/MODEM.RA"); }, "Error reading MODEM.RA ..."},
      {"modem short", [](auto&, auto& l) { std::filesystem::resize_file(l + "/MODEM.RA", 10); }, "Error reading MODEM.RA ..."},
      {"useron missing", [](auto& r, auto&) { std::filesystem::remove(r + "/USERON.BBS"); }, "Error reading " + ra + "\\USERON.BBS ..."},
      {"useron not whole records", [](auto& r, auto&) { std::filesystem::resize_file(r + "/USERON.BBS", 214 + 100); }, "Error reading " + ra + "\\USERON.BBS ..."},
      {"useron a directory", [](auto& r, auto&) { std::filesystem::remove(r + "/USERON.BBS"); std::filesystem::create_directory(r + "/USERON.BBS"); }, "Error reading " + ra + "\\USERON.BBS ..."},
  };
  // Neither record is the caller's, so the search has to go on into the cut record that starts at
  // byte 214. With the caller in the first record it would stop before the damage, as the next
  // test shows.
  online = {{.name = "Other One", .line = 1}, {.name = "Other Two", .line = 2}};
  for (const Case& c : cases) {
    if (geteuid() == 0 && std::string(c.what) == "exitinfo read-only") continue;  // root may write anyway
    WriteFiles();
    c.spoil(ra_dir, line_dir);
    // Taken after the file was spoiled, so the comparison shows what the door did and not what the
    // case did.
    std::string before = ReadFile(line_dir + "/EXITINFO.BBS");
    notices.lines.clear();
    EXPECT_EQ(Read(), 1) << c.what;
    EXPECT_EQ(OnlyNotice(), c.message) << c.what;
    EXPECT_EQ(ReadFile(line_dir + "/EXITINFO.BBS"), before) << c.what;
    // One case leaves a directory under this name and another a file without write permission;
    // both are cleared so that the next WriteFiles() can store its set.
    std::filesystem::remove_all(ra_dir + "/USERON.BBS");
    if (FileExists(line_dir + "/EXITINFO.BBS")) {
      std::filesystem::permissions(line_dir + "/EXITINFO.BBS", std::filesystem::perms::owner_all);
    }
  }
}

TEST_F(DropFilesTest, UserOnWithAShortRecordAfterTheCallersIsNotReadThatFar) {
  online = {{.name = "Ann Walker", .line = 3}, {.name = "Other", .line = 4}};
  WriteFiles();
  std::filesystem::resize_file(ra_dir + "/USERON.BBS", 214 + 50);
  ASSERT_EQ(Read(), -1);
  EXPECT_EQ(door::Session.LineNumber, 3);
}

TEST_F(DropFilesTest, UnsetRaLooksAtTheRootAndSaysSo) {
  WriteFiles();
  unsetenv("RA");
  // With RA unset the path is just "\CONFIG.RA", in the root directory. Both spellings are looked
  // for because the door finds files whatever their case, and a real one there would change the
  // result.
  if (FileExists("/CONFIG.RA") || FileExists("/config.ra")) GTEST_SKIP() << "this host has a CONFIG.RA in /";
  EXPECT_EQ(Read(), 1);
  // The complaint is about CONFIG.RA and not EXITINFO.BBS, which is found without RA.
  EXPECT_EQ(OnlyNotice(), "Error reading \\CONFIG.RA ...");
}

TEST_F(DropFilesTest, RaEndingInABackslashIsNotDoubled) {
  // The names handed to RaPath begin with a backslash themselves, so one at the end of RA has to
  // be dropped.
  setenv("RA", (ra_dir + "\\").c_str(), 1);
  EXPECT_EQ(door::RaPath("\\USERON.BBS"), ra_dir + "\\USERON.BBS");
  WriteFiles();
  EXPECT_EQ(Read(), -1);
  setenv("RA", "C:\\BBS", 1);
  EXPECT_EQ(door::RaPath("\\USERON.BBS"), "C:\\BBS\\USERON.BBS");
}

TEST_F(DropFilesTest, FileNamesAreFoundWhateverTheirCase) {
  WriteFiles();
  std::filesystem::rename(line_dir + "/EXITINFO.BBS", line_dir + "/ExitInfo.Bbs");
  std::filesystem::rename(ra_dir + "/USERON.BBS", ra_dir + "/useron.bbs");
  std::filesystem::rename(ra_dir + "/CONFIG.RA", ra_dir + "/Config.RA");
  ASSERT_EQ(Read(), -1);
  EXPECT_EQ(door::Session.LineNumber, 4);
}

TEST_F(DropFilesTest, UserDoesIsWrittenReplacedAndRemovedForTheCallersLine) {
  WriteFiles();
  ASSERT_EQ(Read(), -1);
  door::WriteUserDoes("first text");
  // The second text replaces the first instead of being added to it, and the file's extension is
  // the caller's line number, 4.
  door::WriteUserDoes("Checking WhoIsOnline");
  // A new file is named as the BBS and its other programs spell it.
  EXPECT_EQ(ReadFile(ra_dir + "/USERDOES.4"), "Checking WhoIsOnline\r\n");
  door::RemoveUserDoes();
  EXPECT_FALSE(FileExists(ra_dir + "/USERDOES.4"));
  door::RemoveUserDoes();  // a missing file is no error
}

TEST_F(DropFilesTest, UserDoesLeftInAnotherCaseIsReplacedNotJoinedByASecond) {
  WriteFiles();
  ASSERT_EQ(Read(), -1);
  WriteFile(ra_dir + "/userdoes.4", "left by an older door\r\n");
  door::WriteUserDoes("Checking WhoIsOnline");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(ra_dir)) {
    std::string name = entry.path().filename();
    // The ten characters are the length of "USERDOES.4". Listing the directory, rather than asking
    // for one name, reveals a second file that differs only in case.
    if (name.size() == 10 && (name.starts_with("USERDOES") || name.starts_with("userdoes"))) names.push_back(name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"userdoes.4"});
  EXPECT_EQ(ReadFile(ra_dir + "/userdoes.4"), "Checking WhoIsOnline\r\n");
  door::RemoveUserDoes();
  EXPECT_FALSE(FileExists(ra_dir + "/USERDOES.4"));
}

TEST_F(DropFilesTest, UserDoesFailureLeavesTheDoorRunning) {
  WriteFiles();
  ASSERT_EQ(Read(), -1);
  // RA is changed after the read, so only the user-does calls meet the missing directory. They
  // must return normally, where a failed read ends the door.
  setenv("RA", (dir / "no-such-dir").c_str(), 1);
  EXPECT_EQ(ExitCodeOf([] { door::WriteUserDoes("text"); }), -1);
  EXPECT_EQ(ExitCodeOf([] { door::RemoveUserDoes(); }), -1);
}

// The write-back changes only the time left; every other byte is as RemoteAccess wrote it.
TEST_F(DropFilesTest, DoorExitWritesBackOnlyTheTimeLeftAndRemovesUserDoes) {
  for (size_t i = 0; i < exit_info.size(); ++i) {
    // A pattern in place of zeros reveals a write-back that rebuilds the record from the session.
    // Left alone are the time left at 1293 and the name at 241 to 276, a length byte and 35
    // characters, which the read needs, along with the first two bytes.
    if (i != 0 && i != 1 && i != 1293 && i != 1294 && (i < 241 || i > 276)) exit_info[i] = static_cast<uint8_t>(i * 7);
  }
  exit_info[675] = 0x08;
  WriteFiles();
  std::string original = ReadFile(line_dir + "/EXITINFO.BBS");
  ASSERT_EQ(Read(), -1);
  door::WriteUserDoes("busy");
  door::Session.TimeLeft = 50;
  EXPECT_EQ(ExitCodeOf([] { door::DoorExit(); }), 1);
  std::string after = ReadFile(line_dir + "/EXITINFO.BBS");
  ASSERT_EQ(after.size(), original.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // The time left is a word with its low byte first, so 50 is stored as 50 and 0.
    if (i == 1293) EXPECT_EQ(uint8_t(after[i]), 50);
    else if (i == 1294) EXPECT_EQ(uint8_t(after[i]), 0);
    else EXPECT_EQ(after[i], original[i]) << "byte " << i;
  }
  EXPECT_FALSE(FileExists(ra_dir + "/USERDOES.4"));
}

// Plain conversion to a word would wrap: -3 would become 65533 and 70000 would become 4464, so
// both ends are clamped.
TEST(StoredTimeLeft, ClampsToTheWord) {
  EXPECT_EQ(door::StoredTimeLeft(-3), 0);
  EXPECT_EQ(door::StoredTimeLeft(0), 0);
  EXPECT_EQ(door::StoredTimeLeft(45), 45);
  EXPECT_EQ(door::StoredTimeLeft(65535), 65535);
  EXPECT_EQ(door::StoredTimeLeft(70000), 65535);
}

}  // namespace
