/*
 * Lays out a BBS in a temporary directory with the companion command, then runs the door there,
 * either to its end with its output collected or in the background with the test holding the
 * caller's end of a socketpair. A background door is forked in the constructor, and what it sends
 * is appended to `received`, which the read methods search, so text that came early still counts.
 * `exit_code_` stays negative until Wait has reaped the child, and the destructor and Signal rely
 * on that to know that `pid_` is still theirs.
 */
#include "e2e/door_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>

namespace e2e {
namespace {

// The steady clock keeps deadlines right when the system's time is changed.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

BbsRun::BbsRun(const std::string& description) : ra(dir / "ra"), line(dir / "line") {
  test_support::ProcessOptions options;
  options.input = description;
  auto result = test_support::RunProcess({BBSFILES_BINARY, "lay", "-", "--ra", ra, "--line", line}, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

test_support::ProcessResult BbsRun::Door(const std::vector<std::string>& params, int link_fd,
                                         test_support::ProcessOptions options) {
  std::vector<std::string> argv = {BRINDLECOURT_BINARY};
  argv.insert(argv.end(), params.begin(), params.end());
  options.working_directory = line;
  // emplace keeps an entry that is already there, so a value in the caller's options wins over
  // these defaults.
  options.environment.emplace("RA", ra);
  // A headless door's console socket stays in the test's own directory.
  options.environment.emplace("BRINDLECOURT_CONSOLE_DIR", dir / "console");
  for (int port = 1; port <= 4; ++port) options.environment.emplace("FOSSIL_COM" + std::to_string(port), std::nullopt);
  if (link_fd >= 0) {
    options.descriptors.push_back({link_fd, 3});
    // Assignment, unlike emplace, replaces the empty entry the loop has just made for port 1.
    options.environment["FOSSIL_COM1"] = "fd:3";
  }
  return test_support::RunProcess(argv, options);
}

std::string BbsRun::Show() const {
  return test_support::RunProcess({BBSFILES_BINARY, "show", "--ra", ra, "--line", line}).out;
}

void BbsRun::LayLine(const std::string& description, const std::string& line_directory) {
  test_support::ProcessOptions options;
  options.input = description;
  // The companion command always writes an RA directory too: this one is thrown away.
  std::string scratch = dir / "scratch-ra";
  auto result =
      test_support::RunProcess({BBSFILES_BINARY, "lay", "-", "--ra", scratch, "--line", line_directory}, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// The exact name is tried first; otherwise the first entry equal in lower case is read, in
// whatever order the directory gives them.
std::string BbsRun::ReadOr(const std::string& directory, const std::string& name) {
  std::string path = directory + "/" + name;
  if (test_support::FileExists(path)) return test_support::ReadFile(path);
  // DOS names match whatever their case, as the door finds them.
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  if (!std::filesystem::is_directory(directory)) return "<missing>";
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (lower(entry.path().filename()) == lower(name)) return test_support::ReadFile(entry.path());
  }
  return "<missing>";
}

DoorSession::DoorSession(BbsRun& bbs, const std::vector<std::string>& params,
                         const std::vector<std::string>& environment, const std::string& line_directory)
    : stderr_path_((line_directory.empty() ? bbs.line : line_directory) + ".stderr") {
  const std::string& directory = line_directory.empty() ? bbs.line : line_directory;
  int pair[2];
  // Close-on-exec keeps the caller's end out of the door and of other children; a copy held there
  // would keep the link open after HangUp.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
  // Without this, a Send to a door that has ended would kill the test process instead of making
  // write fail.
  signal(SIGPIPE, SIG_IGN);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pair[1], 3);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("RA", bbs.ra.c_str(), 1);
    setenv("FOSSIL_COM1", "fd:3", 1);
    setenv("BRINDLECOURT_CONSOLE_DIR", (bbs.dir / "console").c_str(), 1);
    // These come after the setenv calls, so a test can override them.
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv = {const_cast<char*>(BRINDLECOURT_BINARY)};
    for (const std::string& p : params) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process; Wait then
    // reports 127, or 126 for a failed chdir.
    _exit(127);
  }
  // While this copy stayed open, reads would see no end of file after the door ended.
  close(pair[1]);
  link_ = pair[0];
}

DoorSession::~DoorSession() {
  if (link_ >= 0) close(link_);
  if (exit_code_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool DoorSession::ReadUntil(const std::string& text, int timeout_ms) { return ReadUntilFrom(0, text, timeout_ms); }

bool DoorSession::ReadNext(const std::string& text, int timeout_ms) {
  if (!ReadUntilFrom(next_, text, timeout_ms)) return false;
  // If the text "] - Exit" is found at 2, the place moves to 10; after a timeout it stays where it
  // was.
  next_ = received.find(text, next_) + text.size();
  return true;
}

bool DoorSession::ReadUntilFrom(size_t from, const std::string& text, int timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  // Searching the whole buffer from `from` finds a text split over two reads.
  while (received.find(text, from) == std::string::npos) {
    int64_t left = deadline - NowMs();
    if (left <= 0 || link_ < 0) return false;
    pollfd fd{link_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check.
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(link_, buffer, sizeof buffer);
    if (n <= 0) return received.find(text, from) != std::string::npos;
    received.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void DoorSession::Send(const std::string& bytes) {
  if (link_ < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so the rest is sent in further rounds.
    ssize_t n = write(link_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void DoorSession::HangUp() {
  close(link_);
  link_ = -1;
}

void DoorSession::Signal(int signal) {
  if (exit_code_ < 0) kill(pid_, signal);
}

int DoorSession::Wait(int timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  while (exit_code_ < 0 && NowMs() < deadline) {
    // Keep reading, so a door still writing is never stopped by a full socket.
    if (link_ >= 0) {
      // The leading NUL is built separately because a literal starting with it would become an
      // empty string, which is found at once.
      ReadUntil(std::string(1, '\0') + "<never>", 20);
    } else {
      usleep(10000);
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A door killed by SIGKILL (9) gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return exit_code_;
}

std::string DoorSession::Stderr() const { return test_support::ReadFile(stderr_path_); }

}  // namespace e2e
