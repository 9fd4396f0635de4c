#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>

#include "scoped_directory.h"
#include "support/test_support.h"

namespace {

using test_support::TempDir;
using test_support::WriteFile;

// A BBS directory as a sysop might have copied it from DOS: names in upper case, one in
// lower case, and a folder holding two names that differ only in case.
class HostPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir_ / "RA").c_str(), 0755);
    mkdir((dir_ / "Mixed").c_str(), 0755);
    WriteFile(dir_ / "RA/USERON.BBS", "");
    WriteFile(dir_ / "RA/userdoes.3", "");
    WriteFile(dir_ / "Mixed/Foo", "");
    WriteFile(dir_ / "Mixed/FOO", "");
  }

  // The temporary directory as a door would spell it: drive letter and backslashes.
  std::string DosRoot() const {
    std::string path = "C:" + dir_.path();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  TempDir dir_;
};

struct PathCase {
  const char* dos;   // below the temporary directory
  const char* host;  // below the temporary directory
};

TEST_F(HostPathTest, MatchesExistingComponentsWithoutRegardToCase) {
  const PathCase cases[] = {
      {"\\ra\\useron.bbs", "/RA/USERON.BBS"},
      {"\\RA\\UserDoes.3", "/RA/userdoes.3"},
      {"\\RA\\USERON.BBS", "/RA/USERON.BBS"},
      {"/ra/useron.bbs", "/RA/USERON.BBS"},
      {"\\ra\\\\useron.bbs", "/RA/USERON.BBS"},
      {"\\ra\\", "/RA/"},
      // An exact match wins over another spelling; otherwise the choice is stable.
      {"\\Mixed\\Foo", "/Mixed/Foo"},
      {"\\Mixed\\FOO", "/Mixed/FOO"},
      {"\\mixed\\foo", "/Mixed/FOO"},
      // From the first missing component on, the door's own spelling.
      {"\\ra\\Node5.RA", "/RA/Node5.RA"},
      {"\\ra\\New\\Sub\\File.txt", "/RA/New/Sub/File.txt"},
      {"\\gone\\ra\\useron.bbs", "/gone/ra/useron.bbs"},
      {"\\ra\\useron.bbs\\x", "/RA/USERON.BBS/x"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(platform::HostPath(DosRoot() + c.dos), dir_.path() + c.host) << c.dos;
  }
}

// The names of a directory are kept a moment between looks; a file made since is still
// found: in the BBS's upper-case spelling at once, in any other once the moment is over.
TEST_F(HostPathTest, AFileMadeAfterALookIsFound) {
  const std::string ra = dir_.path() + "/RA/";
  EXPECT_EQ(platform::HostPath(DosRoot() + "\\RA\\userdoes.7"), ra + "userdoes.7");
  EXPECT_EQ(platform::HostPath(DosRoot() + "\\RA\\userdoes.8"), ra + "userdoes.8");
  WriteFile(dir_ / "RA/USERDOES.7", "");
  WriteFile(dir_ / "RA/UserDoes.8", "");
  EXPECT_EQ(platform::HostPath(DosRoot() + "\\RA\\userdoes.7"), ra + "USERDOES.7");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(platform::HostPath(DosRoot() + "\\RA\\userdoes.8"), ra + "UserDoes.8");
  // The directory read again has the new names, the old ones as they were.
  EXPECT_EQ(platform::HostPath(DosRoot() + "\\RA\\Useron.bbs"), ra + "USERON.BBS");
  EXPECT_EQ(platform::HostPath(DosRoot() + "\\RA\\USERDOES.3"), ra + "userdoes.3");
}

// A file replaced by one spelt otherwise is found in its new spelling at once when the
// names kept are dropped, as a test laying out a new BBS in the same place does.
TEST_F(HostPathTest, ForgottenNamesAreReadAgain) {
  const std::string ra = dir_.path() + "/RA/";
  EXPECT_EQ(platform::HostPath(DosRoot() + "\\RA\\USERDOES.3"), ra + "userdoes.3");
  std::filesystem::remove(dir_ / "RA/userdoes.3");
  WriteFile(dir_ / "RA/UserDoes.3", "");
  platform::ForgetDirectoryListings();
  EXPECT_EQ(platform::HostPath(DosRoot() + "\\RA\\USERDOES.3"), ra + "UserDoes.3");
}

TEST_F(HostPathTest, RelativePathsStartInTheCurrentDirectory) {
  platform_test::ScopedCurrentDirectory inside(dir_.path());
  std::string own_name = dir_.path().substr(dir_.path().rfind('/') + 1);
  const PathCase cases[] = {
      {"ra\\useron.bbs", "RA/USERON.BBS"},
      {"C:ra\\useron.bbs", "RA/USERON.BBS"},
      {".\\ra\\useron.bbs", "./RA/USERON.BBS"},
      {"EXITINFO.BBS", "EXITINFO.BBS"},
      {"mixed\\foo", "Mixed/FOO"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(platform::HostPath(c.dos), c.host) << c.dos;
  EXPECT_EQ(platform::HostPath("..\\" + own_name + "\\ra\\useron.bbs"), "../" + own_name + "/RA/USERON.BBS");
}

TEST(HostPath, RootedAndDegeneratePaths) {
  // RA unset: the door asks for "\USERON.BBS" at the root of the drive.
  EXPECT_EQ(platform::HostPath("\\USERON.BBS"), "/USERON.BBS");
  EXPECT_EQ(platform::HostPath("C:\\USERON.BBS"), "/USERON.BBS");
  EXPECT_EQ(platform::HostPath("\\"), "/");
  EXPECT_EQ(platform::HostPath("C:\\"), "/");
  EXPECT_EQ(platform::HostPath("\\TMP"), "/tmp");
  EXPECT_EQ(platform::HostPath(""), ".");
  EXPECT_EQ(platform::HostPath("C:"), ".");
}

}  // namespace
