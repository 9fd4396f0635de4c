/*
 * Connects the door's driver to an emulated terminal through a socketpair and a thread. Run reads
 * what the door sends, draws it and types the terminal's answers back; the test's thread types and
 * inspects the same screen. mutex_ guards the screen and the received bytes, which both threads
 * use. Difference settles first, while the other readers show whatever has arrived so far.
 */
#include "support/driver_caller.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "door/fossil_link.h"
#include "platform/local_console.h"

namespace test_support {

DriverCaller::DriverCaller(const std::string& words, CallerKind kind, bool answers)
    : answers_(answers), screen_(25, 80, kind) {
  int ends[2];
  // On failure no thread starts and both ends stay -1, which the destructor allows for.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  door_end_ = ends[0];
  caller_end_ = ends[1];
  // The earlier setting is kept so that the destructor can put it back, or remove the variable if
  // there was none.
  if (const char* old = getenv("FOSSIL_COM1")) old_setting_ = old;
  setenv("FOSSIL_COM1", ("fd:" + std::to_string(door_end_) + words).c_str(), 1);
  platform::UseFossil(&driver);
  // Started last, when the socket and the driver it depends on are in place.
  terminal_ = std::thread([this] { Run(); });
}

DriverCaller::~DriverCaller() {
  stop_ = true;
  // Joined before its socket is closed and its members go away. Run wakes at least every 10 ms to
  // look at stop_.
  if (terminal_.joinable()) terminal_.join();
  platform::UseFossil(nullptr);
  if (old_setting_) {
    setenv("FOSSIL_COM1", old_setting_->c_str(), 1);
  } else {
    unsetenv("FOSSIL_COM1");
  }
  if (caller_end_ >= 0) close(caller_end_);
}

bool DriverCaller::Init() { return door::FossilInit(); }

void DriverCaller::Run() {
  while (!stop_) {
    pollfd p{caller_end_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buffer[8192];
    const ssize_t n = read(caller_end_, buffer, sizeof buffer);
    if (n <= 0) return;
    std::string answers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, static_cast<size_t>(n));
      // Stored and drawn under one lock, so a byte counted by Settle is also on the screen.
      screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      answers = screen_.TakeAnswers();
    }
    // Written after the lock is released: a full socket can block the write, and the test's thread
    // must still be able to reach the screen.
    if (answers_ && !answers.empty()) Type(answers);
  }
}

void DriverCaller::Settle() {
  driver.PushOutput();
  // Drawn once nothing more has come for a while.
  size_t seen = SIZE_MAX;
  // The first look never matches SIZE_MAX, so five quiet looks take at least six rounds, about 60
  // ms. Any new byte starts the count again.
  for (int quiet = 0; quiet < 5;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> lock(mutex_);
    quiet = received_.size() == seen ? quiet + 1 : 0;
    seen = received_.size();
  }
}

void DriverCaller::Type(const std::string& bytes) {
  // A write may take only part of the bytes, so the rest is sent in further rounds.
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = write(caller_end_, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string DriverCaller::Difference(int rows) {
  Settle();
  // Taken only after Settle, which locks the same non-recursive mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  std::string difference = CompareWithLocalScreen(screen_, rows);
  const platform::TextScreen& local = platform::Screen();
  if (difference.empty() && (screen_.CursorX() != local.WhereX() || screen_.CursorY() != local.WhereY())) {
    difference = "caller's cursor at " + std::to_string(screen_.CursorX()) + "," + std::to_string(screen_.CursorY()) +
                 ", local at " + std::to_string(local.WhereX()) + "," + std::to_string(local.WhereY());
  }
  return difference;
}

void DriverCaller::Show(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_.Feed(bytes);
}

int DriverCaller::CursorX() {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.CursorX();
}

int DriverCaller::CursorY() {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.CursorY();
}

std::string DriverCaller::Received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::string DriverCaller::RowText(int y) {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.RowText(y);
}

}  // namespace test_support
