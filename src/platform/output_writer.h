// A thread of its own that encodes the caller's output as UTF-8 and hands it to a socket
// while the door goes on with its work (the cursor's fix-ups, the local screen, the next
// block of a file): one block at a time, and only as far as the kernel takes it at once. It
// never waits for room; what the kernel did not take comes back to the driver, which waits
// for room as ever, with its watch, its stall bound and its signals.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

// On cache lines of its own: the writer looks at its state over and over while it waits,
// and a line it shares with the driver's window would be taken from the door at every byte.
class alignas(64) OutputWriter {
 public:
  OutputWriter() = default;
  ~OutputWriter() { Stop(); }
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Starts the thread for a socket, with every signal blocked in it: they are the door's.
  // False when no thread could be made (the driver then writes as ever).
  bool Start(int socket);
  // Ends the thread; what it was given and did not send is dropped (Take it first).
  void Stop();
  bool running() const { return running_; }

  // Hands `bytes` over, whole (nothing may be in the writer's hands); `bytes` is left empty.
  // From `code_page_from` on they are the door's code page 437, which the writer encodes
  // as UTF-8 before it sends them.
  void Give(std::string& bytes, size_t code_page_from);
  // Whether the writer was given something not yet taken back.
  bool holding() const { return state_.load(std::memory_order_acquire) != kIdle; }
  // Whether the writer is done with what it was given (Take will not wait).
  bool Done() const { return state_.load(std::memory_order_acquire) == kDone; }
  // Ends the writer's part in what it was given: all of it back if it had not begun,
  // else once its write returned, what the kernel did not take, appended to `unsent`.
  // False when nothing was given; `failed` when the write failed (the link is gone).
  bool Take(std::string& unsent, bool& failed);

  // The writer's system calls, for the driver's count.
  uint64_t system_calls() const { return system_calls_.load(std::memory_order_relaxed); }

 private:
  enum State : int { kIdle, kGiven, kSending, kDone };
  static void* Main(void* writer);
  void Run();
  bool AwaitWork();

  alignas(64) std::atomic<int> state_{kIdle};
  int socket_ = -1;
  bool running_ = false;
  pthread_t thread_{};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  // The writer's while the state is kSending, the driver's otherwise: the block as given,
  // and as it goes on the wire.
  std::string block_;
  size_t code_page_from_ = 0;
  std::string wire_;
  size_t sent_ = 0;
  bool failed_ = false;
  std::atomic<uint64_t> system_calls_{0};
};

}  // namespace platform
