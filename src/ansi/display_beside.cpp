#include "ansi/display_beside.h"

#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <span>

#include "ansi/ansi_display.h"
#include "platform/local_console.h"

namespace ansi {
namespace {

// The parts of files handed over, in order. Parts that follow each other in a file, as its
// blocks do, are one piece up to kToldAtOnce bytes, and the painter is told of a piece when
// it is that long or something waits for it: the two threads then trade their counts'
// cache lines once a piece, not once a block, and the painter reads a piece at once.
struct Piece {
  platform::ByteFile* file = nullptr;
  uint64_t offset = 0;
  uint32_t size = 0;
};
constexpr uint32_t kPieces = 64;
constexpr uint32_t kToldAtOnce = 16384;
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

// A piece as the file holds it: what a read gets, short when the file has become shorter.
std::string_view ReadPiece(const Piece& piece, std::array<uint8_t, kToldAtOnce>& buffer) {
  size_t got = 0;
  while (got < piece.size) {
    size_t n = 0;
    const std::span<uint8_t> rest = std::span(buffer).subspan(got, piece.size - got);
    if (piece.file->ReadAt(piece.offset + got, rest, n) != 0 || n == 0) break;
    got += n;
  }
  return std::string_view(reinterpret_cast<const char*>(buffer.data()), got);
}

void* Paint(void*) {
  static std::array<uint8_t, kToldAtOnce> buffer;
  uint32_t drawn = 0;
  for (;;) {
    const uint32_t told = WaitForPieces(drawn);
    for (; drawn != told; ++drawn) {
      AnsiDisplay(ReadPiece(queue->pieces[drawn % kPieces], buffer));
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

// A part of at most kToldAtOnce bytes.
void Hand(platform::ByteFile& file, uint64_t offset, uint32_t size) {
  const uint32_t begun = queue->begun;
  if (begun != queue->told.load(std::memory_order_relaxed)) {
    Piece& last = queue->pieces[(begun - 1) % kPieces];
    if (last.file == &file && last.offset + last.size == offset && last.size + size <= kToldAtOnce) {
      last.size += size;
      if (last.size == kToldAtOnce) Tell();
      return;
    }
    Tell();
  }
  const uint32_t undrawn = begun - queue->drawn.load(std::memory_order_acquire);
  // A full queue: half of it at a time, since the painter is busy for a while yet.
  if (undrawn == kPieces) WaitUntilDrawn(begun - kPieces / 2, 0);
  queue->pieces[begun % kPieces] = Piece{&file, offset, size};
  queue->begun = begun + 1;
  // A painter asleep with nothing to draw is woken by the first piece at once, short as it
  // is: it is awake and looking by the time the next is full.
  if (size == kToldAtOnce || (undrawn == 0 && queue->painter_sleeps.load(std::memory_order_relaxed))) Tell();
}

// What the screen is owed: everything handed over, drawn. What is left is mostly short,
// and is waited for awake.
void WaitUntilAllDrawn() { WaitUntilDrawn(queue->begun, kPollsBeforeSleep); }

bool InterpreterIsItsOwn() { return AnsiControlHook == AnsiControl && AnsiReplyHook == AnsiNoReply; }

}  // namespace

void AnsiDisplayBeside(std::string_view text, platform::ByteFile& file, uint64_t offset) {
  if (text.find('\a') != std::string_view::npos || !InterpreterIsItsOwn() || !StartPainter()) {
    AnsiDisplay(text);
    return;
  }
  for (size_t at = 0; at < text.size(); at += kToldAtOnce) {
    Hand(file, offset + at, static_cast<uint32_t>(std::min<size_t>(kToldAtOnce, text.size() - at)));
  }
  platform::OweScreenWork(WaitUntilAllDrawn);
}

void FinishDisplayBeside() { platform::PayScreenWork(); }

}  // namespace ansi
