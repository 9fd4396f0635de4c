/*
 * Checks a file of fixed-size records reached through DOS paths, with results given as DOS error
 * codes. Most tests write a host file, open it under its lower-case DOS name, move through it by
 * records, and compare what was read or what the host file then holds. Open takes its access from
 * a global mode, while OpenWithMode is given one. Reads and writes share one position, which moves
 * on by a record after each success and stays put after a failed read.
 */
#include "platform/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

constexpr size_t kSize = 4;
using Record = std::array<uint8_t, kSize>;

// Takes a literal of exactly four characters; the array's fifth element is the terminating zero,
// which is not copied. A literal of any other length does not compile.
Record Bytes(const char (&text)[kSize + 1]) {
  Record record;
  std::copy_n(text, kSize, record.begin());
  return record;
}

// Records of four bytes in a file whose name is in upper case, opened through a DOS path
// spelled in lower case; the global open mode goes back to the start-up value afterwards.
class RecordFileTest : public ::testing::Test {
 protected:
  // The mode is shared by the whole process, so it is set before each test as well as after it.
  void SetUp() override { platform::SetRecordFileMode(platform::kModeReadWrite); }
  void TearDown() override { platform::SetRecordFileMode(platform::kModeReadWrite); }

  // Joins the name to the host directory with a backslash, so each open also has to turn a DOS
  // path into a host path.
  std::string Dos(const std::string& name) const { return dir_.path() + "\\" + name; }

  // Declared before the two paths: members are initialised in this order, and both paths are built
  // from the directory.
  TempDir dir_;
  std::string host_ = dir_ / "USERON.BBS";
  std::string dos_ = Dos("useron.bbs");
};

TEST_F(RecordFileTest, GlobalModeDecidesReadOnlyOrReadWrite) {
  struct Case {
    uint8_t mode;
    int write_result;
  };
  const Case cases[] = {
      {platform::kModeReadOnly, platform::kDosAccessDenied},
      {platform::kModeReadWrite, platform::kDosOk},
      {platform::kModeReadOnlyDenyNone, platform::kDosAccessDenied},
      {platform::kModeReadWriteDenyNone, platform::kDosOk},
  };
  for (const Case& c : cases) {
    // Written anew for each mode, since the modes that allow writing change the second record.
    WriteFile(host_, "AAAABBBB");
    platform::SetRecordFileMode(c.mode);
    EXPECT_EQ(platform::RecordFileMode(), c.mode);
    platform::RecordFile file;
    ASSERT_EQ(file.Open(dos_, kSize), platform::kDosOk) << "mode " << int{c.mode};
    Record record{};
    // The read leaves the position at record 1, so a write that is allowed replaces BBBB and not
    // AAAA.
    EXPECT_EQ(file.Read(record), platform::kDosOk);
    EXPECT_EQ(record, Bytes("AAAA"));
    EXPECT_EQ(file.Write(Bytes("CCCC")), c.write_result) << "mode " << int{c.mode};
    EXPECT_EQ(file.Close(), platform::kDosOk);
    EXPECT_EQ(ReadFile(host_), c.write_result == platform::kDosOk ? "AAAACCCC" : "AAAABBBB");
  }
}

TEST_F(RecordFileTest, WriteOnlyAndInvalidAccessCodes) {
  WriteFile(host_, "AAAA");
  platform::RecordFile file;
  // Access code 1 is write only: the read is refused and does not move the position, so the write
  // below still lands on record 0.
  ASSERT_EQ(file.OpenWithMode(dos_, kSize, 0x01), platform::kDosOk);
  Record record{};
  EXPECT_EQ(file.Read(record), platform::kDosAccessDenied);
  EXPECT_EQ(file.Write(Bytes("WWWW")), platform::kDosOk);
  EXPECT_EQ(file.Close(), platform::kDosOk);
  EXPECT_EQ(ReadFile(host_), "WWWW");
  // The file exists, so the error comes from the access code 3 itself, and the object stays
  // closed.
  EXPECT_EQ(file.OpenWithMode(dos_, kSize, 0x03), platform::kDosInvalidAccess);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(RecordFileTest, OpenFailuresGiveDosErrors) {
  WriteFile(dir_ / "PLAIN", "");
  mkdir((dir_ / "FOLDER").c_str(), 0755);
  struct Case {
    std::string dos_path;
    uint8_t mode;
    int error;
  };
  // A missing last part of the path is "file not found"; a missing directory, or a plain file used
  // as one, is "path not found". A directory opened as a file is refused even for reading,
  // although the host's own open would allow that.
  const Case cases[] = {
      {Dos("MISSING.BBS"), platform::kModeReadOnlyDenyNone, platform::kDosFileNotFound},
      {Dos("MISSING.BBS"), platform::kModeReadWrite, platform::kDosFileNotFound},
      {Dos("NODIR\\USERON.BBS"), platform::kModeReadOnlyDenyNone, platform::kDosPathNotFound},
      {Dos("PLAIN\\USERON.BBS"), platform::kModeReadWrite, platform::kDosPathNotFound},
      {Dos("folder"), platform::kModeReadOnlyDenyNone, platform::kDosAccessDenied},
      {Dos("folder"), platform::kModeReadWrite, platform::kDosAccessDenied},
  };
  for (const Case& c : cases) {
    platform::RecordFile file;
    EXPECT_EQ(file.OpenWithMode(c.dos_path, kSize, c.mode), c.error) << c.dos_path << " mode " << int{c.mode};
    EXPECT_FALSE(file.IsOpen()) << c.dos_path;
  }
}

TEST_F(RecordFileTest, ReadsWholeRecordsAndStopsAtAShortOne) {
  // Ten bytes: two whole records and half of a third.
  WriteFile(host_, "AAAABBBBCC");
  platform::RecordFile file;
  ASSERT_EQ(file.Open(dos_, kSize), platform::kDosOk);
  Record record{};
  // Starts with the opposite of the expected answer, so that AtEnd has to set it.
  bool at_end = true;
  EXPECT_EQ(file.AtEnd(at_end), platform::kDosOk);
  EXPECT_FALSE(at_end);
  ASSERT_EQ(file.Read(record), platform::kDosOk);
  EXPECT_EQ(record, Bytes("AAAA"));
  ASSERT_EQ(file.Read(record), platform::kDosOk);
  EXPECT_EQ(record, Bytes("BBBB"));
  // Two bytes of a third record are left: not the end, and reading them is a fault.
  EXPECT_EQ(file.AtEnd(at_end), platform::kDosOk);
  EXPECT_FALSE(at_end);
  // Two bytes are there but four are needed: a part of a record counts as a fault, not as a short
  // success.
  EXPECT_EQ(file.Read(record), platform::kDosReadFault);
  // The failed read moved nothing: once another line completes the record, it is read.
  WriteFile(host_, "AAAABBBBCCCC");
  ASSERT_EQ(file.Read(record), platform::kDosOk);
  EXPECT_EQ(record, Bytes("CCCC"));
  EXPECT_EQ(file.AtEnd(at_end), platform::kDosOk);
  EXPECT_TRUE(at_end);
  EXPECT_EQ(file.Read(record), platform::kDosReadFault);
}

TEST_F(RecordFileTest, EmptyFileIsAtEndAndCannotBeRead) {
  WriteFile(host_, "");
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  platform::RecordFile file;
  ASSERT_EQ(file.Open(dos_, kSize), platform::kDosOk);
  bool at_end = false;
  EXPECT_EQ(file.AtEnd(at_end), platform::kDosOk);
  // Length 0 and position 0: the end is reached before any read, and reading gives the same fault
  // as a cut-off record.
  EXPECT_TRUE(at_end);
  Record record{};
  EXPECT_EQ(file.Read(record), platform::kDosReadFault);
}

// Another line rewrites the file while this one waits at a prompt: what was read ahead
// before the wait is not shown after it.
TEST_F(RecordFileTest, ReadOnlyFileShowsChangesMadeWhileItWaited) {
  platform::FakeClock clock;
  // A tenth of a second before midnight. After 30 seconds the time of day is smaller than before,
  // so a wait measured by plain subtraction would come out negative.
  clock.Set({2026, 12, 22}, {23, 59, 59, 90});
  platform::UseClock(&clock);
  WriteFile(host_, "AAAABBBBCCCC");
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  platform::RecordFile file;
  ASSERT_EQ(file.Open(dos_, kSize), platform::kDosOk);
  Record record{};
  ASSERT_EQ(file.Read(record), platform::kDosOk);
  EXPECT_EQ(record, Bytes("AAAA"));

  // Changes record 1 and cuts the file from three records to two, so both old contents and an old
  // length would show.
  WriteFile(host_, "AAAAbbbb");
  clock.AdvanceSeconds(30);  // and past midnight
  ASSERT_EQ(file.Read(record), platform::kDosOk);
  EXPECT_EQ(record, Bytes("bbbb"));
  bool at_end = false;
  ASSERT_EQ(file.AtEnd(at_end), platform::kDosOk);
  EXPECT_TRUE(at_end);  // the record 2 read before the wait is gone
  EXPECT_EQ(file.Read(record), platform::kDosReadFault);
  // The clock is a local object, so it is taken out of use before it goes away.
  platform::UseClock(nullptr);
}

TEST_F(RecordFileTest, SeekThenWriteReplacesOneRecord) {
  WriteFile(host_, "AAAABBBBCCCC");
  platform::RecordFile file;
  ASSERT_EQ(file.Open(dos_, kSize), platform::kDosOk);
  // Records are numbered from 0, so this is byte 4. The write moves on to record 2, the read to 3,
  // and the next write starts at byte 12, the end of the file, and lengthens it.
  ASSERT_EQ(file.Seek(1), platform::kDosOk);
  ASSERT_EQ(file.Write(Bytes("xxxx")), platform::kDosOk);
  Record record{};
  ASSERT_EQ(file.Read(record), platform::kDosOk);  // the write moved on to record 2
  EXPECT_EQ(record, Bytes("CCCC"));
  ASSERT_EQ(file.Write(Bytes("DDDD")), platform::kDosOk);  // appends
  ASSERT_EQ(file.Seek(0), platform::kDosOk);
  ASSERT_EQ(file.Read(record), platform::kDosOk);
  EXPECT_EQ(record, Bytes("AAAA"));
  EXPECT_EQ(file.Close(), platform::kDosOk);
  EXPECT_EQ(ReadFile(host_), "AAAAxxxxCCCCDDDD");
}

TEST_F(RecordFileTest, ClosedFileRefusesEveryOperation) {
  WriteFile(host_, "AAAA");
  platform::RecordFile file;
  Record record{};
  bool at_end = false;
  // An object that was never opened answers just like one that was closed.
  EXPECT_EQ(file.Read(record), platform::kDosInvalidHandle);  // never opened
  ASSERT_EQ(file.Open(dos_, kSize), platform::kDosOk);
  // The path is kept as the caller spelled it, not as the upper-case name found on the host.
  EXPECT_EQ(file.DosPath(), dos_);
  EXPECT_EQ(file.Close(), platform::kDosOk);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Read(record), platform::kDosInvalidHandle);
  EXPECT_EQ(file.Write(record), platform::kDosInvalidHandle);
  EXPECT_EQ(file.Seek(0), platform::kDosInvalidHandle);
  EXPECT_EQ(file.AtEnd(at_end), platform::kDosInvalidHandle);
  // A second Close is reported as an error, not ignored.
  EXPECT_EQ(file.Close(), platform::kDosInvalidHandle);
  // Opening again after a close works, and a second open of an open file starts afresh.
  ASSERT_EQ(file.Open(dos_, kSize), platform::kDosOk);
  ASSERT_EQ(file.Read(record), platform::kDosOk);
  ASSERT_EQ(file.Open(dos_, kSize), platform::kDosOk);
  // Reads AAAA again: the file has a single record, so a position kept from before the second Open
  // would give a read fault here.
  ASSERT_EQ(file.Read(record), platform::kDosOk);
  EXPECT_EQ(record, Bytes("AAAA"));
}

}  // namespace
