// The door's start and its ways out, run as the BBS runs it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/door_run.h"
#include "e2e/who_online.h"

namespace {

using e2e::BbsRun;

// A caller at 9600 baud is remote, so a run with this text needs a driver, and his activity file
// is userdoes.2. Local and the test without ANSI search this text for exact phrases, so keep those
// when editing it.
const char* const kBbs = R"(
sysop "Marta Quill"
log-template "RA*N.LOG" in-ra
com-port 1
caller name "Jonas Reed" handle "Reed" city "Harrow" baud 9600 ansi time-left 45 security 100
online line 1 name "Ada Brook" baud 2400 status 0
online line 2 name "Jonas Reed" baud 9600 status 3
)";

// Makes the caller local. The search includes "ansi" so that it finds the caller's line and not
// the online record, but only the 9 characters of "baud 9600" are replaced, which leaves "baud 0
// ansi".
std::string Local(std::string description) {
  size_t at = description.find("baud 9600 ansi");
  return description.replace(at, 9, "baud 0");
}

TEST(StartAndExit, AVisitEndsInOrderWithTheRecordWrittenBack) {
  BbsRun bbs(kBbs);
  // Taken before the door starts, because the record is written back when it leaves.
  std::string before = bbs.LineFile("EXITINFO.BBS");
  e2e::DoorSession door(bbs, {});
  ASSERT_TRUE(door.ReadUntil("Relist users online"));
  EXPECT_EQ(bbs.RaFile("userdoes.2"), "Checking WhoIsOnline with Brindlecourt v2.3\r\n");
  // Enter alone leaves from the end prompt.
  door.Send("\r");
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(door.Stderr(), "");
  // A minute that turned during the visit is counted in the record.
  EXPECT_EQ(e2e::RecordDifference(before, bbs.LineFile("EXITINFO.BBS")), "");
  EXPECT_EQ(bbs.RaFile("userdoes.2"), "<missing>");
}

TEST(StartAndExit, NoShowLeavesTheActivityTextAndExitsZero) {
  BbsRun bbs(Local(kBbs));
  std::string before = bbs.LineFile("EXITINFO.BBS");
  auto result = bbs.Door({"/noshow"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(bbs.RaFile("userdoes.0"), "Checking WhoIsOnline with Brindlecourt v2.3\r\n");
  // With /noshow the record is not written back, so it must match byte for byte, with no allowance
  // for a minute that turned.
  EXPECT_EQ(bbs.LineFile("EXITINFO.BBS"), before);
}

TEST(StartAndExit, CommandLineErrorIsForTheSysopAndEndsInOrder) {
  BbsRun bbs(Local(kBbs));
  // Giving the same switch twice is a command line error.
  auto result = bbs.Door({"/MSG", "/MSG"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Error reading command line\n");
  EXPECT_EQ(bbs.RaFile("userdoes.0"), "<missing>");
}

// The caller is remote and gets no driver, yet the message expected is the one about the file: the
// door reads these files before it looks for a driver.
TEST(StartAndExit, DropFileFailuresPrintTheirMessageAndLeaveEverythingAsItWas) {
  struct Case {
    const char* file;  // in the line directory unless it starts with "ra/"
    long size;         // -1 removes it
    std::string message;
  };
  const std::vector<Case> cases = {
      {"EXITINFO.BBS", -1, "Error reading EXITINFO.BBS..."},
      {"EXITINFO.BBS", 0, "Error reading EXITINFO.BBS..."},
      {"EXITINFO.BBS", 2362, "Error reading EXITINFO.BBS..."},
      {"ra/CONFIG.RA", -1, "Error reading {RA}\\CONFIG.RA ..."},
      {"ra/CONFIG.RA", 100, "Error reading {RA}\\CONFIG.RA ..."},
      {"MODEM.RA", -1, "Error reading MODEM.RA ..."},
      {"MODEM.RA", 1158, "Error reading MODEM.RA ..."},
      {"ra/USERON.BBS", -1, "Error reading {RA}\\USERON.BBS ..."},
      {"ra/USERON.BBS", 214 + 213, "Error reading {RA}\\USERON.BBS ..."},
  };
  for (const Case& c : cases) {
    BbsRun bbs(kBbs);
    // Adding 3 skips the "ra/" prefix, which only selects the directory.
    std::string path = std::string(c.file).starts_with("ra/") ? bbs.ra + "/" + (c.file + 3) : bbs.line + "/" + c.file;
    if (c.size < 0) std::filesystem::remove(path);
    else std::filesystem::resize_file(path, static_cast<uintmax_t>(c.size));
    // Read after the damage, so that the comparison also holds where EXITINFO.BBS is itself the
    // file removed or cut.
    std::string before = bbs.LineFile("EXITINFO.BBS");
    auto result = bbs.Door({});
    std::string message = c.message;
    // The RA directory is known only once the BBS has been laid out, so the table holds a
    // placeholder for it.
    if (size_t at = message.find("{RA}"); at != std::string::npos) message.replace(at, 4, bbs.ra);
    EXPECT_EQ(result.exit_code, 1) << c.file << " " << c.size;
    EXPECT_EQ(result.err, message + "\n") << c.file << " " << c.size;
    EXPECT_EQ(bbs.LineFile("EXITINFO.BBS"), before) << c.file << " " << c.size;
  }
}

TEST(StartAndExit, ARemoteCallerWithoutADriverIsRefused) {
  BbsRun bbs(kBbs);
  // Without a link the door finds no FOSSIL_COM1, the variable for the com-port 1 of the
  // description.
  auto result = bbs.Door({});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Unable to detect Fossil driver...\nFOSSIL_COM1 not set\n");
}

// Every setting that cannot be used is no driver, and the sysop is told why in one line.
TEST(StartAndExit, AnUnusableSettingIsNoDriverWithTheReason) {
  // This socket keeps a port occupied for the "Address already in use" case and must stay open
  // until the loop is done. The port is left at 0, so the system picks a free one, and getsockname
  // tells which.
  const int busy = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(busy, 1), 0);
  socklen_t length = sizeof address;
  getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  struct Case {
    std::string setting, reason;
  };
  const Case cases[] = {
      {"fd:3:ansi", "unknown word \"ansi\" (the caller's terminal is bbs, vt, utf8 or auto)"},
      {"listen:127.0.0.1:2323:telnet:utf-8", "unknown word \"utf-8\" (the caller's terminal is bbs, vt, utf8 or auto)"},
      {"fd:3:auto:telnet", "\"telnet\" after the terminal's word"},
      {"listen:localhost:2323", "\"localhost\" is not a numeric IPv4 address"},
      {"listen:127.0.0.1:" + port + ":auto", "cannot take a caller on 127.0.0.1 port " + port + ": Address already in use"},
      {"/dev/no-such-line:vt", "cannot open /dev/no-such-line: No such file or directory"},
      {"/dev/null", "/dev/null is not a terminal line"},
      {"COM1", "not fd:N, a device path or listen:ADDRESS:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    BbsRun bbs(kBbs);
    test_support::ProcessOptions options;
    options.environment = {{"FOSSIL_COM1", c.setting}};
    // The -1 hands over no link, so the setting under test is the only one the door sees.
    auto result = bbs.Door({}, -1, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Unable to detect Fossil driver...\nFOSSIL_COM1=" + c.setting + ": " + c.reason + "\n");
  }
  close(busy);
}

TEST(StartAndExit, AHandedOverDescriptorThatIsNotOpenIsNoDriver) {
  // The first file the door opens would get the free number: it must not become the line.
  for (std::string setting : {"fd:3", "fd:3:telnet", "fd:4"}) {
    SCOPED_TRACE(setting);
    BbsRun bbs(kBbs);
    std::string before = bbs.LineFile("EXITINFO.BBS");
    test_support::ProcessOptions options;
    options.working_directory = bbs.line;
    options.environment = {{"RA", bbs.ra}, {"FOSSIL_COM1", setting}};
    // The shell closes 3 and 4 before the door starts, whatever the test process had open there.
    // The binary is the shell's $0, and exec puts it in the shell's place, so the exit code and
    // the error text are the door's own.
    auto result = test_support::RunProcess({"/bin/sh", "-c", "exec \"$0\" 3<&- 4<&-", BRINDLECOURT_BINARY}, options);
    EXPECT_EQ(result.exit_code, 1);
    // The character at index 3 is the descriptor's digit: "fd:3:telnet" gives 3.
    EXPECT_EQ(result.err, "Unable to detect Fossil driver...\nFOSSIL_COM1=" + setting + ": descriptor " +
                              setting.substr(3, 1) + " was not handed over open for reading and writing\n");
    std::string after = bbs.LineFile("EXITINFO.BBS");
    // EXPECT_TRUE instead of EXPECT_EQ keeps two binary records out of the failure output.
    EXPECT_TRUE(after == before) << "EXITINFO.BBS changed: " << after.size() << " bytes";
    EXPECT_EQ(bbs.RaFile("RA2.LOG"), "<missing>");
  }
}

// A newly opened file gets the lowest free descriptor number. With 2 closed, that could be
// EXITINFO.BBS, and a message written to standard error would then land in the caller's record.
TEST(StartAndExit, StartedWithoutStandardDescriptorsTheCallersRecordIsLeftAlone) {
  // The door's first file would get a closed number, and its notices for the sysop with it.
  for (std::string closed : {"2>&-", "0<&- 1>&- 2>&-"}) {
    SCOPED_TRACE(closed);
    BbsRun bbs(kBbs);
    // The short CONFIG.RA makes sure the door has an error to report.
    std::filesystem::resize_file(bbs.ra + "/CONFIG.RA", 100);
    std::string before = bbs.LineFile("EXITINFO.BBS");
    test_support::ProcessOptions options;
    options.working_directory = bbs.line;
    options.environment = {{"RA", bbs.ra}, {"FOSSIL_COM1", std::nullopt}};
    auto result = test_support::RunProcess({"/bin/sh", "-c", "exec \"$0\" " + closed, BRINDLECOURT_BINARY}, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(bbs.LineFile("EXITINFO.BBS"), before);
  }
}

TEST(StartAndExit, MessagesForTheSysopStayOffALinkHandedOverAsEveryStandardDescriptor) {
  struct Case {
    std::vector<std::string> params;
    const char* broken;  // a file in the RA directory cut short, or none
  };
  const Case cases[] = {{{"/MSG", "/MSG"}, nullptr}, {{}, "CONFIG.RA"}, {{}, "USERON.BBS"}};
  for (const Case& c : cases) {
    BbsRun bbs(kBbs);
    if (c.broken != nullptr) std::filesystem::resize_file(bbs.ra + "/" + c.broken, 100);
    SCOPED_TRACE(c.broken != nullptr ? c.broken : "command line");
    int link[2];
    // Non-blocking, so that the read loop below ends instead of hanging if the other end is still
    // held open somewhere.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, link), 0);
    test_support::ProcessOptions options;
    options.working_directory = bbs.line;
    options.environment = {{"RA", bbs.ra}, {"FOSSIL_COM1", "fd:0"}};
    options.descriptors = {{link[1], 3}};
    // The link arrives as 3, is copied over 0, 1 and 2, and 3 is then closed. The door is left
    // with the link as its standard descriptors, and fd:0 names it as the line.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 0<&3 1>&3 2>&3 3>&-",
                                     BRINDLECOURT_BINARY};
    argv.insert(argv.end(), c.params.begin(), c.params.end());
    auto result = test_support::RunProcess(argv, options);
    close(link[1]);
    EXPECT_EQ(result.exit_code, 1);
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(link[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
    close(link[0]);
    // The message in each of these cases begins with "Error", so that word must not reach the
    // caller. Other output is allowed.
    EXPECT_EQ(received.find("Error"), std::string::npos) << received;
  }
}

TEST(StartAndExit, ACallerWithNeitherAnsiNorAvatarIsToldSo) {
  std::string description = kBbs;
  // Removes the first " ansi", which is the caller's, with its leading space.
  description.replace(description.find(" ansi"), 5, "");
  BbsRun bbs(description);
  int link[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, link), 0);
  auto result = bbs.Door({}, link[1]);
  // This link blocks, so our copy of the door's end must be closed before reading. Otherwise the
  // loop would wait for ever after the last byte instead of seeing the end of the stream.
  close(link[1]);
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(link[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  close(link[0]);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  // An exact comparison: not even a colour code may come before the sentence or after it.
  EXPECT_EQ(received, "This door must Use Ansi or Avatar Codes, Back to System...\r\n");
}

}  // namespace

// A pipe for standard error that nobody reads, already full: a notice that waited for room
// would hold the line for ever.
struct FullPipe {
  FullPipe() {
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // Non-blocking mode is only for filling the pipe, where the write that finds no room returns
    // -1 and ends the loop. The old flags must then go back, because a duplicated descriptor
    // shares them: the door would otherwise get a pipe that refuses writes at once, and the test
    // would prove nothing.
    int flags = fcntl(ends[1], F_GETFL);
    fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    char block[4096] = {};
    while (write(ends[1], block, sizeof block) > 0) {
    }
    fcntl(ends[1], F_SETFL, flags);
  }
  // The reading end has to stay open while the door runs. Without a reader, a write would fail at
  // once instead of finding the pipe full.
  ~FullPipe() {
    close(ends[0]);
    close(ends[1]);
  }
  int ends[2] = {-1, -1};
};

TEST(StartAndExit, AFullStandardErrorNeverHoldsTheDoor) {
  struct Case {
    const char* what;
    bool with_link;  // a caller who has already hung up, or no driver at all
  };
  for (const Case& c : {Case{"carrier lost", true}, Case{"no driver", false}}) {
    SCOPED_TRACE(c.what);
    BbsRun bbs(kBbs);
    FullPipe standard_error;
    int pair[2];
    // Close-on-exec keeps stray copies of these descriptors out of the door.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // Closing our end before the start makes the caller one who has already hung up.
    close(pair[0]);
    test_support::ProcessOptions options;
    // A door that waits on standard error is ended by this limit, so the test fails instead of
    // hanging.
    options.timeout_seconds = 10;
    options.descriptors.push_back({standard_error.ends[1], 2});
    auto result = bbs.Door({}, c.with_link ? pair[1] : -1, options);
    close(pair[1]);
    EXPECT_EQ(result.exit_code, 1);
    // The visit ended in order: the line no longer shows the caller as busy in the door.
    if (c.with_link) {
      EXPECT_EQ(bbs.RaFile("userdoes.2"), "<missing>");
    }
  }
}
