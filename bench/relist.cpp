// A relist of 255 users through the real door: the caller presses R at the end prompt and
// Enter at each of the 21 page prompts, against a BBS whose RA directory holds the BBS's
// files alone and one that also holds 5000 other files. Half of the lines have an activity
// file, so both a found and a missing USERDOES.<n> are looked for. The time of a relist is
// from the R sent until the end prompt has come, 0.6 s after the last, the median of the
// runs (the layouts taking turns relist by relist); the system calls
// of a relist are counted under strace -f from the door's opening of USERON.BBS for the
// pass to its closing it (the rows and the page prompts' waits), in a run of its own.
//
//   bench_relist              both layouts, timed and counted (BENCH_KEEP_TRACE=1 keeps
//                             the temporary BBSes and the trace)
//   bench_relist --runs N     timed relists per layout (21)
//
// Exits 1 when a target is missed, 2 when it could not measure.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "door_process.h"

namespace {

constexpr int kUsers = 255;
constexpr int kPagePrompts = 21;  // 255 rows, twelve to a page
constexpr int kOtherFiles = 5000;
constexpr double kMaxCallsPerRow = 4.0;
constexpr double kMaxCostRatio = 1.2;
// A caller presses R seconds apart; so far apart, each relist reads the directory afresh
// (the door keeps a directory's names for half a second).
constexpr useconds_t kPauseUs = 600'000;

std::string Description() {
  std::string description = "log-template \"RA*N.LOG\" in-ra\ncom-port 1\n"
                            "caller name \"Last Caller\" city \"Far\" baud 9600 ansi time-left 60\n";
  for (int line = 1; line < kUsers; ++line) {
    description += "online line " + std::to_string(line) + " name \"User Number " + std::to_string(line) +
                   "\" baud 2400 status " + std::to_string(line % 9) + "\n";
    if (line % 2 == 1) {
      description += "activity " + std::to_string(line) + " \"Doing thing number " + std::to_string(line) + "\"\n";
    }
  }
  return description + "online line 255 name \"Last Caller\" baud 9600 status 3\n";
}

void AddOtherFiles(const std::string& ra) {
  for (int i = 0; i < kOtherFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/MSG%05d.DAT", i);
    int fd = open((ra + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) bench::FailErrno("create an other file");
    close(fd);
  }
}

// From the end prompt through a whole list pass back to it.
void ListPass(bench::DoorProcess& d, const std::string& first_key) {
  if (!first_key.empty()) bench::WriteTo(d.link, first_key);
  for (int page = 0; page < kPagePrompts; ++page) {
    if (!bench::ReadUntil(d, "] - Continue list")) bench::Fail("no page prompt came");
    bench::WriteTo(d.link, "\r");
  }
  if (!bench::ReadUntil(d, "Relist users online")) bench::Fail("no end prompt came");
}

// Relists of both layouts in turn, so that both see the same machine; the median time of
// each, in milliseconds.
void MedianRelistMs(const std::string& build, const std::string (&dirs)[2], int runs, double (&medians)[2]) {
  bench::DoorProcess doors[2];
  std::vector<double> times[2];
  for (int i = 0; i < 2; ++i) {
    doors[i] = bench::StartDoorProcess(build, dirs[i], {});
    ListPass(doors[i], "");
  }
  for (int run = 0; run < runs; ++run) {
    usleep(kPauseUs);
    for (int i = 0; i < 2; ++i) {
      const int64_t start = bench::MonotonicNs();
      ListPass(doors[i], "r");
      times[i].push_back(static_cast<double>(bench::MonotonicNs() - start) / 1e6);
    }
  }
  for (int i = 0; i < 2; ++i) {
    bench::StopDoor(doors[i]);
    std::sort(times[i].begin(), times[i].end());
    medians[i] = times[i][times[i].size() / 2];
  }
}

// The calls of the third pass (the second relist) over USERON.BBS.
long RelistCalls(const std::string& build, const std::string& dir) {
  const std::string trace = dir + "/trace";
  bench::DoorOptions options;
  options.trace = trace;
  bench::DoorProcess d = bench::StartDoorProcess(build, dir, options);
  ListPass(d, "");
  for (int i = 0; i < 3; ++i) ListPass(d, "r");
  bench::StopDoor(d);
  std::string close_call;
  long calls = bench::CountCalls(
      trace,
      [&](const std::string& line) {
        if (line.find("USERON.BBS") == std::string::npos || line.find("openat(") == std::string::npos) return false;
        size_t equals = line.rfind("= ");
        if (equals == std::string::npos) return false;
        close_call = "close(" + line.substr(equals + 2) + ")";
        return true;
      },
      [&](const std::string& line) { return line.find(close_call) != std::string::npos; }, 2);
  if (!std::getenv("BENCH_KEEP_TRACE")) unlink(trace.c_str());
  if (calls < 0) bench::Fail("the trace shows no third pass over USERON.BBS");
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  const std::string build = bench::BuildDirectory(argv[0]);
  signal(SIGPIPE, SIG_IGN);
  struct Layout {
    const char* name;
    int other_files;
    std::string dir;
    double ms = 0;
    long calls = 0;
  };
  Layout layouts[] = {{"RA with the BBS's files alone", 0, ""}, {"RA with 5000 other files", kOtherFiles, ""}};
  for (Layout& layout : layouts) {
    layout.dir = bench::TemporaryDirectory("bench-relist");
    bench::LayOutBbs(build, layout.dir, Description());
    if (layout.other_files > 0) AddOtherFiles(layout.dir + "/ra");
  }
  const std::string dirs[2] = {layouts[0].dir, layouts[1].dir};
  double medians[2];
  MedianRelistMs(build, dirs, runs, medians);
  bool holds = true;
  std::printf("relist: %d users online, half of them with an activity file\n", kUsers);
  for (int i = 0; i < 2; ++i) {
    Layout& layout = layouts[i];
    layout.ms = medians[i];
    layout.calls = RelistCalls(build, layout.dir);
    const double per_row = static_cast<double>(layout.calls) / kUsers;
    const bool calls_hold = per_row <= kMaxCallsPerRow;
    holds = holds && calls_hold;
    std::printf("  %-32s relist %7.3f ms (median of %d)  %5ld calls, %.2f per row\n", layout.name,
                layout.ms, runs, layout.calls, per_row);
    std::printf("    target: at most %.0f system calls per row ..... %s\n", kMaxCallsPerRow,
                calls_hold ? "holds" : "MISSED");
  }
  const double ratio = layouts[1].ms / layouts[0].ms;
  const bool ratio_holds = ratio <= kMaxCostRatio;
  holds = holds && ratio_holds;
  std::printf("  target: 5000 other files cost at most %.1f times none .... %s (%.2f)\n", kMaxCostRatio,
              ratio_holds ? "holds" : "MISSED", ratio);
  if (!std::getenv("BENCH_KEEP_TRACE")) {
    for (Layout& layout : layouts) bench::RunCommand("rm -rf " + layout.dir);
  }
  return holds ? 0 : 1;
}
