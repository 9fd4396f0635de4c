#include "platform/terminal_restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/notice_output.h"

namespace platform::terminal_restore {
namespace {

struct SavedModes {
  volatile sig_atomic_t kept = 0;
  int fd = -1;
  termios modes{};
};
std::array<SavedModes, static_cast<size_t>(Holder::kCount)> saved;

constexpr size_t kLeaveSpace = 256;
char leave_bytes[kLeaveSpace];
volatile sig_atomic_t leave_length = 0;
int leave_fd = -1;

char remove_path[256];
volatile sig_atomic_t remove_set = 0;

constexpr size_t kHoldSpace = 16384;
char held_bytes[kHoldSpace];
volatile sig_atomic_t held_length = 0;

constexpr std::array<int, 6> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction previous_actions[NSIG];
volatile sig_atomic_t in_handler = 0;
bool installed = false;

void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: write(2) and tcsetattr(3) over what was prepared.
void PutEverythingBack() {
  if (leave_length > 0) {
    WriteAll(leave_fd, leave_bytes, static_cast<size_t>(leave_length));
    leave_length = 0;
  }
  // The keyboard's copy first, the view's last: the view's was taken before the library
  // changed anything, so it is the state the terminal was found in.
  for (SavedModes& s : saved) {
    if (!s.kept) continue;
    tcsetattr(s.fd, TCSANOW, &s.modes);
    s.kept = 0;
  }
  WriteHeldText();
  if (remove_set) {
    unlink(remove_path);
    remove_set = 0;
  }
}

void OnFatalSignal(int signal_number, siginfo_t* info, void*) {
  if (!in_handler) {
    in_handler = 1;
    PutEverythingBack();
  }
  sigaction(signal_number, &previous_actions[signal_number], nullptr);
  // A fault returns, happens again and meets the previous action with its own details;
  // a signal that was sent (kill, abort, the quit key) is raised again now.
  bool fault = signal_number != SIGABRT && signal_number != SIGQUIT && info != nullptr &&
               info->si_code > 0 && info->si_code != SI_KERNEL;
  if (!fault) raise(signal_number);
}

void AtExit() { PutEverythingBack(); }

}  // namespace

void KeepModes(Holder holder, int fd, const termios& modes) {
  SavedModes& s = saved[static_cast<size_t>(holder)];
  s.kept = 0;
  s.fd = fd;
  s.modes = modes;
  s.kept = 1;
}

void ForgetModes(Holder holder) { saved[static_cast<size_t>(holder)].kept = 0; }

void SetLeaveSequence(int fd, std::string_view bytes) {
  leave_length = 0;
  size_t length = std::min(bytes.size(), kLeaveSpace);
  std::memcpy(leave_bytes, bytes.data(), length);
  leave_fd = fd;
  leave_length = static_cast<sig_atomic_t>(length);
}

void RemoveAtEnd(const char* path) {
  remove_set = 0;
  if (path == nullptr || std::strlen(path) >= sizeof remove_path) return;
  std::strcpy(remove_path, path);
  remove_set = 1;
  Install();
}

void HoldText(std::string_view text) {
  size_t length = static_cast<size_t>(held_length);
  size_t room = kHoldSpace - length;
  size_t take = std::min(room, text.size());
  std::memcpy(held_bytes + length, text.data(), take);
  held_length = static_cast<sig_atomic_t>(length + take);
}

void WriteHeldText() {
  size_t length = static_cast<size_t>(held_length);
  held_length = 0;
  notice_output::Write(held_bytes, length);
}

void Install() {
  if (installed) return;
  installed = true;
  for (int signal_number : kFatalSignals) {
    sigaction(signal_number, nullptr, &previous_actions[signal_number]);
    if (previous_actions[signal_number].sa_handler == SIG_IGN) continue;  // not ours to take
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // NODEFER: the signal sent again from inside the handler is delivered at once.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(signal_number, &action, nullptr);
  }
  std::atexit(AtExit);
}

}  // namespace platform::terminal_restore
