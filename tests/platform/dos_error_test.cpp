/*
 * Checks how host errors become DOS error numbers and how a fatal one ends the program. The first
 * test maps errno and file operation to a number. The others catch the ProgramEnd that
 * StopOnDosError throws and read the notice it left, so the capture object must exist before the
 * call.
 */
#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "notice_capture.h"
#include "platform/way_out.h"

namespace {

using platform::FileOp;

TEST(DosErrorFromErrno, GivesTheNumbersDosWouldHave) {
  struct Case {
    int host_errno;
    FileOp op;
    int dos;
  };
  // The operation matters as well as the errno: EIO is 100 for a read but 101 for a write or a
  // close.
  const Case cases[] = {
      {ENOENT, FileOp::kOpen, 2},  {ENOTDIR, FileOp::kOpen, 3}, {EMFILE, FileOp::kOpen, 4},
      {ENFILE, FileOp::kOpen, 4},  {EACCES, FileOp::kOpen, 5},  {EROFS, FileOp::kWrite, 5},
      {EISDIR, FileOp::kOpen, 5},  {EBADF, FileOp::kClose, 6},  {EIO, FileOp::kRead, 100},
      {EIO, FileOp::kWrite, 101},  {ENOSPC, FileOp::kWrite, 101}, {EIO, FileOp::kClose, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DosErrorFromErrno(c.host_errno, c.op), c.dos) << "errno " << c.host_errno;
  }
}

TEST(StopOnDosError, EndsWithTheErrorAsExitCodeAndOneLineForTheSysop) {
  platform_test::CapturedNotices notices;
  // Stays -1 if nothing is thrown, which the check for 3 then catches.
  int exit_code = -1;
  try {
    platform::StopOnDosError(3, "C:\\RA\\NODE5.RA");
  } catch (const platform::ProgramEnd& end) {
    exit_code = end.ExitCode();
  }
  EXPECT_EQ(exit_code, 3);
  ASSERT_EQ(notices.lines.size(), 1u);
  const std::string& line = notices.lines[0];
  // The path has no 3 in it, so the digit found can only be the error number.
  EXPECT_NE(line.find('3'), std::string::npos) << line;
  EXPECT_NE(line.find("path not found"), std::string::npos) << line;
  EXPECT_NE(line.find("C:\\RA\\NODE5.RA"), std::string::npos) << line;
  EXPECT_EQ(platform_test::ScreenRow(1), line);
  EXPECT_EQ(platform::Screen().WhereX(), 1);
  EXPECT_EQ(platform::Screen().WhereY(), 2);
}

TEST(StopOnDosError, NamesEachCommonError) {
  const std::pair<int, const char*> cases[] = {
      {2, "file not found"}, {5, "access denied"}, {100, "read"}, {101, "write"}};
  for (const auto& [error, text] : cases) {
    // A fresh capture for each case keeps the count at one line.
    platform_test::CapturedNotices notices;
    EXPECT_THROW(platform::StopOnDosError(error, "USERON.BBS"), platform::ProgramEnd);
    ASSERT_EQ(notices.lines.size(), 1u);
    EXPECT_NE(notices.lines[0].find(text), std::string::npos) << notices.lines[0];
    EXPECT_NE(notices.lines[0].find(std::to_string(error)), std::string::npos) << notices.lines[0];
  }
}

}  // namespace
