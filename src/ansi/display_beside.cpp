#include "ansi/display_beside.h"

#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "ansi/ansi_display.h"
#include "platform/local_console.h"

namespace ansi {
namespace {

// The texts handed over, in order: where each is and how long. Texts that follow each
// other in memory, as a file's blocks do, are one piece up to kToldAtOnce bytes, and the
// painter is told of a piece when it is that long or something waits for it: the two
// threads then trade their counts' cache lines once a piece, not once a block.
struct Piece {
  const char* data = nullptr;
  uint32_t size = 0;
};
constexpr uint32_t kPieces = 256;
constexpr uint32_t kToldAtOnce = 4096;
// Polls of the other side before a thread sleeps: a display hands over a piece every few
// microseconds, and a sleep and a wake-up cost two system calls.
constexpr int kPollsBeforeSleep = 4000;

// Counts of pieces since the start, modulo 2^32: told by the door, drawn by the painter.
// Each side sleeps on the other's count, and says so, so that it is woken only when it
// sleeps. What one side writes is on a cache line of its own.
struct Queue {
  std::array<Piece, kPieces> pieces{};
  alignas(64) std::atomic<uint32_t> told{0};
  std::atomic<bool> door_sleeps{false};
  std::atomic<uint32_t> door_wants{0};  // the drawn count the sleeping door waits for
  alignas(64) std::atomic<uint32_t> drawn{0};
  std::atomic<bool> painter_sleeps{false};
  // The door's own: pieces begun, one more than told while the last can still grow.
  alignas(64) uint32_t begun = 0;
};

// Made with the painter, which runs until the process ends; never freed.
Queue* queue = nullptr;
bool no_painter = false;  // the thread could not be made: everything is drawn at once

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void Sleep(std::atomic<uint32_t>& word, uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void Wake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// True when count a has reached b, modulo 2^32.
bool Reached(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0; }

// The painter's next told count, once it differs from `drawn`.
uint32_t WaitForPieces(uint32_t drawn) {
  for (int i = 0; i < kPollsBeforeSleep; ++i) {
    const uint32_t told = queue->told.load(std::memory_order_acquire);
    if (told != drawn) return told;
    Pause();
  }
  for (;;) {
    queue->painter_sleeps.store(true);
    uint32_t told = queue->told.load();
    if (told == drawn) Sleep(queue->told, drawn);
    queue->painter_sleeps.store(false);
    told = queue->told.load();
    if (told != drawn) return told;
  }
}

void* Paint(void*) {
  uint32_t drawn = 0;
  for (;;) {
    const uint32_t told = WaitForPieces(drawn);
    for (; drawn != told; ++drawn) {
      const Piece piece = queue->pieces[drawn % kPieces];
      AnsiDisplay(std::string_view(piece.data, piece.size));
      queue->drawn.store(drawn + 1);
      if (queue->door_sleeps.load() && Reached(drawn + 1, queue->door_wants.load())) Wake(queue->drawn);
    }
  }
  return nullptr;
}

// The painter is made with every signal blocked: the door's signals must reach the
// thread that waits for them.
bool StartPainter() {
  if (queue != nullptr) return true;
  if (no_painter) return false;
  queue = new Queue;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  const bool made = pthread_create(&thread, nullptr, Paint, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!made) {
    delete queue;
    queue = nullptr;
    no_painter = true;
    return false;
  }
  pthread_detach(thread);
  return true;
}

void Tell() {
  if (queue->told.load(std::memory_order_relaxed) == queue->begun) return;
  queue->told.store(queue->begun);
  if (queue->painter_sleeps.load()) Wake(queue->told);
}

// Returns when the drawn count has reached `wanted`; `polls` times it looks before it
// sleeps.
void WaitUntilDrawn(uint32_t wanted, int polls) {
  Tell();
  for (int i = 0; i < polls; ++i) {
    if (Reached(queue->drawn.load(std::memory_order_acquire), wanted)) return;
    Pause();
  }
  queue->door_wants.store(wanted);
  for (;;) {
    queue->door_sleeps.store(true);
    const uint32_t drawn = queue->drawn.load();
    if (!Reached(drawn, wanted)) Sleep(queue->drawn, drawn);
    queue->door_sleeps.store(false);
    if (Reached(queue->drawn.load(), wanted)) return;
  }
}

void Hand(std::string_view text) {
  const uint32_t begun = queue->begun;
  if (begun != queue->told.load(std::memory_order_relaxed)) {
    Piece& last = queue->pieces[(begun - 1) % kPieces];
    if (last.data + last.size == text.data() && last.size + text.size() <= kToldAtOnce) {
      last.size += static_cast<uint32_t>(text.size());
      if (last.size == kToldAtOnce) Tell();
      return;
    }
    Tell();
  }
  // A full queue: half of it at a time, since the painter is busy for a while yet.
  if (begun - queue->drawn.load(std::memory_order_acquire) == kPieces) WaitUntilDrawn(begun - kPieces / 2, 0);
  queue->pieces[begun % kPieces] = Piece{text.data(), static_cast<uint32_t>(text.size())};
  queue->begun = begun + 1;
  if (text.size() >= kToldAtOnce) Tell();
}

// What the screen is owed: everything handed over, drawn. What is left is mostly short,
// and is waited for awake.
void WaitUntilAllDrawn() { WaitUntilDrawn(queue->begun, kPollsBeforeSleep); }

bool InterpreterIsItsOwn() { return AnsiControlHook == AnsiControl && AnsiReplyHook == AnsiNoReply; }

}  // namespace

void AnsiDisplayBeside(std::string_view text) {
  if (text.empty()) return;
  if (text.size() > UINT32_MAX / 2 || text.find('\a') != std::string_view::npos || !InterpreterIsItsOwn() ||
      !StartPainter()) {
    AnsiDisplay(text);
    return;
  }
  Hand(text);
  platform::OweScreenWork(WaitUntilAllDrawn);
}

uint32_t HandedBeside() { return queue == nullptr ? 0 : queue->begun; }

void WaitDrawnBeside(uint32_t mark) {
  if (queue != nullptr) WaitUntilDrawn(mark, 0);
}

void FinishDisplayBeside() { platform::PayScreenWork(); }

}  // namespace ansi
