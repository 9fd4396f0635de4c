#include "platform/output_writer.h"

#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>

#include "platform/cp437.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

// After a block the writer looks for the next one this long before it sleeps: during long
// output the next block comes within that (a list's within 0.1 ms, a file display's within
// 0.3), and handing it over costs no system call; after an echo it soon rests.
constexpr int64_t kSpinNs = 500'000;
// The driver waits for a write in progress this long before it sleeps on it.
constexpr int64_t kTakeSpinNs = 1'000'000;

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

}  // namespace

bool OutputWriter::Start(int socket) {
  if (running_) return true;
  socket_ = socket;
  stop_ = false;
  state_ = kIdle;
  // Room for a block as the driver makes them, so that the thread itself need not ask for
  // memory (its first request would make it an arena of its own).
  wire_.reserve(256 * 1024);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  sigset_t all;
  sigfillset(&all);
  running_ = pthread_attr_setsigmask_np(&attributes, &all) == 0 &&
             pthread_create(&thread_, &attributes, &OutputWriter::Main, this) == 0;
  pthread_attr_destroy(&attributes);
  return running_;
}

void* OutputWriter::Main(void* writer) {
  static_cast<OutputWriter*>(writer)->Run();
  return nullptr;
}

void OutputWriter::Stop() {
  if (!running()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  pthread_join(thread_, nullptr);
  running_ = false;
  block_.clear();
  wire_.clear();
  sent_ = 0;
  failed_ = false;
  state_ = kIdle;
  socket_ = -1;
}

void OutputWriter::Give(std::string& bytes, size_t code_page_from) {
  block_.clear();
  block_.swap(bytes);
  code_page_from_ = code_page_from;
  sent_ = 0;
  failed_ = false;
  {
    // Under the lock, so that a writer about to sleep sees the block or is woken.
    std::lock_guard<std::mutex> lock(mutex_);
    state_.store(kGiven, std::memory_order_release);
  }
  changed_.notify_one();
}

bool OutputWriter::Take(std::string& unsent, bool& failed) {
  int state = state_.load(std::memory_order_acquire);
  if (state == kIdle) return false;
  // Not begun: the driver has it back as it was.
  if (state == kGiven && state_.compare_exchange_strong(state, kIdle, std::memory_order_acq_rel)) {
    unsent.append(block_, 0, code_page_from_);
    AppendCp437AsUtf8(std::string_view(block_).substr(code_page_from_), unsent);
    block_.clear();
    failed = false;
    return true;
  }
  // A write is in progress; it does not wait, so this is short, unless the writer lost
  // the processor in it.
  const int64_t until = MonotonicNs() + kTakeSpinNs;
  for (int turn = 1; state_.load(std::memory_order_acquire) != kDone; ++turn) {
    if (turn % 64 == 0 && MonotonicNs() >= until) break;
    Pause();
  }
  if (state_.load(std::memory_order_acquire) != kDone) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return state_.load(std::memory_order_acquire) == kDone; });
  }
  unsent.append(wire_, sent_);
  failed = failed_;
  block_.clear();
  wire_.clear();
  sent_ = 0;
  failed_ = false;
  state_.store(kIdle, std::memory_order_release);
  return true;
}

// Waits for a block or the end: first by looking (a block is due soon during output), then
// asleep. True with a block to send, now the writer's.
bool OutputWriter::AwaitWork() {
  auto claim = [this] {
    int given = kGiven;
    return state_.compare_exchange_strong(given, kSending, std::memory_order_acq_rel);
  };
  const int64_t until = MonotonicNs() + kSpinNs;
  for (int turn = 0; !stop_.load(std::memory_order_relaxed); ++turn) {
    if (state_.load(std::memory_order_acquire) == kGiven && claim()) return true;
    if (turn % 64 == 63 && MonotonicNs() >= until) break;
    Pause();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || state_.load(std::memory_order_acquire) == kGiven; });
    if (stop_) return false;
    // The driver may have taken the block back just now.
    if (claim()) return true;
  }
}

void OutputWriter::Run() {
  while (AwaitWork()) {
    wire_.assign(block_, 0, code_page_from_);
    AppendCp437AsUtf8(std::string_view(block_).substr(code_page_from_), wire_);
    while (sent_ < wire_.size()) {
      system_calls_.fetch_add(1, std::memory_order_relaxed);
      const ssize_t n = send(socket_, wire_.data() + sent_, wire_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent_ += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // No room now (the driver waits for it), or the link is gone.
        failed_ = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        break;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.store(kDone, std::memory_order_release);
    }
    changed_.notify_all();
  }
}

}  // namespace platform
