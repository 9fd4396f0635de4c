// The log-on and log-off notices: who gets a block under each filter, and fifty lines
// logging on at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "e2e/door_run.h"
#include "e2e/who_online.h"

namespace {

using e2e::BbsRun;
using e2e::DoorSession;

const std::string kBbs = std::string(e2e::kBbsHead) + R"(
caller ansi
online line 1 name "Ada Brook" baud 2400 status 0
online line 2 name "Jonas Reed" baud 9600 status 3
online line 3 name "Cora Dunmere" baud 2400 status 2 dnd
online line 4 name "Hal Osric" baud 2400 status 0 hidden
online line 5 name "Rhea Vance" baud 0 status 0
online line 6 name "Pip Tallow" baud 2400 status 1
online line 7 name "Pip Tallow" baud 2400 status 255 description "On the other line"
online line 8 name "Otto Pell" baud 2400 status 9
online
online line 9 name "Reed" baud 2400 status 0
online line 10 name "jonas reed" baud 2400 status 0
online line 11 name "Ivy Marsh" baud 2400 status 8 hidden dnd
)";

// Runs the door to its end with a caller connected who types nothing.
test_support::ProcessResult RunWithCaller(BbsRun& bbs, const std::vector<std::string>& params) {
  // The door gets link[1] as its line, and link[0] plays the silent caller. EXPECT is used because
  // ASSERT cannot leave a function that returns a value.
  int link[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, link), 0);
  auto result = bbs.Door(params, link[1]);
  // Our end stays open until the door has ended, since closing it earlier would look like a caller
  // hanging up.
  close(link[0]);
  close(link[1]);
  return result;
}

TEST(Notices, EveryOtherUserOnlineGetsOneBlockPerLineUnderEachFilter) {
  struct Case {
    std::vector<std::string> filters;
    std::set<int> lines;
  };
  // Never: the caller's own records by name (2) and handle (9), a status that is no user
  // online (8), an empty record. A name that differs from the caller's only in case (10) is
  // someone else's; a user on two lines (6, 7) gets a block on each.
  const std::vector<Case> cases = {
      {{}, {1, 5, 6, 7, 10}},
      {{"/HID"}, {1, 4, 5, 6, 7, 10}},
      {{"/NOLOCAL"}, {1, 6, 7, 10}},
      {{"/DIST"}, {1, 3, 5, 6, 7, 10}},
      {{"/HID", "/DIST"}, {1, 3, 4, 5, 6, 7, 10, 11}},
      {{"/DIST", "/NOLOCAL", "/HID"}, {1, 3, 4, 6, 7, 10, 11}},
  };
  for (const Case& c : cases) {
    for (bool log_on : {true, false}) {
      std::vector<std::string> params = c.filters;
      // /ON alone would go on to the list and wait for a key, so /NOSHOW ends the run. /OFF ends
      // by itself, with exit code 1 instead of 0.
      const std::vector<std::string> mode = log_on ? std::vector<std::string>{"/ON", "/NOSHOW"}
                                                   : std::vector<std::string>{"/OFF"};
      params.insert(params.end(), mode.begin(), mode.end());
      std::string trace;
      for (const std::string& p : params) trace += p + " ";
      SCOPED_TRACE(trace);
      // A fresh BBS for each run, because blocks are appended and an earlier run's would still be
      // in the files.
      BbsRun bbs(kBbs);
      auto result = RunWithCaller(bbs, params);
      EXPECT_EQ(result.exit_code, log_on ? 0 : 1) << result.err;
      std::map<std::string, std::string> expected;
      for (int line : c.lines) {
        expected["NODE" + std::to_string(line) + ".RA"] =
            e2e::Block("Jonas Reed", 2, log_on ? e2e::kLogOnNotice : e2e::kLogOffNotice);
      }
      // Comparing the whole map catches a file for a line that should get nothing as well as a
      // missing or altered block.
      EXPECT_EQ(e2e::NodeFiles(bbs.ra), expected);
      // The passes write nothing to the log.
      EXPECT_EQ(bbs.RaFile("RA2.LOG"), "<missing>");
    }
  }
}

TEST(Notices, AShortLastRecordEndsTheLogOffPassAndTheBlocksWrittenStay) {
  BbsRun bbs(kBbs);
  std::string path = bbs.ra + "/USERON.BBS";
  // The 100 zero bytes follow the whole records, so the pass has served the lines before it meets
  // the short one.
  test_support::WriteFile(path, test_support::ReadFile(path) + std::string(100, '\0'));
  auto result = RunWithCaller(bbs, {"/OFF"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Error reading USERON.BBS\n");
  std::map<std::string, std::string> expected;
  for (int line : {1, 5, 6, 7, 10}) {
    expected["NODE" + std::to_string(line) + ".RA"] = e2e::Block("Jonas Reed", 2, e2e::kLogOffNotice);
  }
  EXPECT_EQ(e2e::NodeFiles(bbs.ra), expected);
}

// The caller's name is his own choice: the other line's BBS must not get codes in it.
TEST(Notices, ControlBytesInTheCallersNameReachNoOtherLine) {
  std::string bbs_text = kBbs;
  for (std::string_view name : {"name \"Jonas Reed\" handle", "name \"Jonas Reed\" baud"}) {
    bbs_text.replace(bbs_text.find(name), 17, "name \"Jo\\x1B[2J\\x0B[001\\x01\"");
  }
  BbsRun bbs(bbs_text);
  auto result = RunWithCaller(bbs, {"/OFF"});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  std::map<std::string, std::string> expected;
  for (int line : {1, 5, 6, 7, 10}) {
    // The bytes 1B, 0B and 01 each arrive as FE, while the printable rest of the sequences, such
    // as [2J, stays as text.
    expected["NODE" + std::to_string(line) + ".RA"] = e2e::Block("Jo\xfe[2J\xfe[001\xfe", 2, e2e::kLogOffNotice);
  }
  EXPECT_EQ(e2e::NodeFiles(bbs.ra), expected);
}

TEST(Notices, ALocalCallersBlocksShowLine0) {
  std::string local = kBbs;
  // Only the first match is changed, and 9 is the length of "baud 9600".
  local.replace(local.find("baud 9600"), 9, "baud 0");
  BbsRun bbs(local);
  // A local caller needs no driver, so no link is handed over.
  auto result = bbs.Door({"/OFF"});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  std::map<std::string, std::string> expected;
  for (int line : {1, 5, 6, 7, 10}) {
    expected["NODE" + std::to_string(line) + ".RA"] = e2e::Block("Jonas Reed", 0, e2e::kLogOffNotice);
  }
  EXPECT_EQ(e2e::NodeFiles(bbs.ra), expected);
}

TEST(Notices, FiftyLinesLoggingOnAtOnceLoseNoBlock) {
  constexpr int kLines = 50;
  // The zero padding gives the names one length, as in "Caller 07" and "Caller 12", so no name is
  // the beginning of another.
  auto name = [](int line) { return "Caller " + std::string(line < 10 ? "0" : "") + std::to_string(line); };
  auto caller = [&](int line) {
    return "com-port 1\ncaller name \"" + name(line) + "\" baud 9600 ansi time-left 45\n";
  };
  std::string description = "log-template \"RA*N.LOG\" in-ra\n" + caller(1);
  for (int line = 1; line <= kLines; ++line) {
    description += "online line " + std::to_string(line) + " name \"" + name(line) + "\" baud 9600 status 0\n";
  }
  BbsRun bbs(description);
  std::vector<std::string> line_directories = {bbs.line};
  for (int line = 2; line <= kLines; ++line) {
    line_directories.push_back(bbs.dir / ("line" + std::to_string(line)));
    bbs.LayLine(caller(line), line_directories.back());
  }

  // All the doors are started before the first is waited for, so that their appends to the same
  // files overlap.
  std::vector<std::unique_ptr<DoorSession>> doors;
  for (const std::string& directory : line_directories) {
    doors.push_back(std::make_unique<DoorSession>(bbs, std::vector<std::string>{"/ON", "/NOSHOW"},
                                                  std::vector<std::string>{}, directory));
  }
  for (int line = 1; line <= kLines; ++line) {
    DoorSession& door = *doors[static_cast<size_t>(line - 1)];
    EXPECT_EQ(door.Wait(20000), 0) << "line " << line << ": " << door.Stderr();
    EXPECT_EQ(door.Stderr(), "") << "line " << line;
  }

  for (int line = 1; line <= kLines; ++line) {
    SCOPED_TRACE("NODE" + std::to_string(line) + ".RA");
    EXPECT_EQ(bbs.RaFile("userdoes." + std::to_string(line)), "Checking WhoIsOnline with Brindlecourt v2.3\r\n");
    // Block by block, in whatever order the lines got to the file: each whole, each sender once.
    std::string file = bbs.RaFile("NODE" + std::to_string(line) + ".RA");
    // Line n awaits 49 blocks, one from each sender but itself. A block is erased once matched, so
    // a second copy from the same sender matches nothing and stops the walk.
    std::map<int, std::string> awaited;
    for (int sender = 1; sender <= kLines; ++sender) {
      if (sender != line) awaited[sender] = e2e::Block(name(sender), sender, e2e::kLogOnNotice);
    }
    size_t at = 0;
    while (at < file.size()) {
      auto block = std::find_if(awaited.begin(), awaited.end(), [&](const auto& entry) {
        return file.compare(at, entry.second.size(), entry.second) == 0;
      });
      if (block == awaited.end()) break;
      at += block->second.size();
      awaited.erase(block);
    }
    // A torn, repeated or foreign block leaves the position short of the end, and the message
    // gives the byte where it starts.
    EXPECT_EQ(at, file.size()) << "no whole block at byte " << at << " of " << file.size();
    // The message is built only when the check fails, so begin() is not dereferenced on an empty
    // map.
    EXPECT_TRUE(awaited.empty()) << awaited.size() << " blocks missing, the first from line " << awaited.begin()->first;
  }
}

}  // namespace
