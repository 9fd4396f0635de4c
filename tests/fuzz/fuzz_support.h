// What the fuzz targets share: their input read as fields, the check of an invariant, a
// scratch BBS directory, a sink that drops the sysop's notices, and a door in the middle of
// a visit whose waits play the target's script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/multitasker.h"
#include "support/fake_clock.h"
#include "support/fake_keyboard.h"
#include "support/fake_multitasker.h"

namespace fuzz {

// The fuzzer's bytes read from the front, one field at a time. Past the end every read
// gives 0, so a cut-off input is still a whole script.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return at_ >= size_; }
  size_t Left() const { return size_ - at_; }

  uint8_t Byte() { return AtEnd() ? 0 : data_[at_++]; }
  uint16_t Word() {
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  // Up to `count` bytes, fewer at the end.
  std::string_view Bytes(size_t count) {
    if (count > Left()) count = Left();
    std::string_view bytes(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return bytes;
  }
  std::string_view Rest() { return Bytes(Left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A broken invariant: said on standard error, then an abort, which the fuzzer reports
// as a crash and saves the input for.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

// A directory of its own under TMPDIR (or /tmp) with the BBS directory `ra` and the line's
// directory `line` in it, RA naming the first. For the whole run of a target: it is
// removed at exit.
struct ScratchBbs {
  std::string root, ra, line;
};
const ScratchBbs& SetUpScratchBbs();
// Empties both directories, for the next input.
void ClearScratchBbs();
// A file's whole content written or read; a failure ends the run, as the scratch
// directory is the target's own.
void WriteWholeFile(const std::string& path, std::string_view content);
std::string ReadWholeFile(const std::string& path);

// The line's directory is current while one input runs, as the BBS starts the door in it;
// the fuzzer's own paths (corpus, crash files) are relative to where it was started.
class InLineDirectory {
 public:
  InLineDirectory();
  InLineDirectory(const InLineDirectory&) = delete;
  InLineDirectory& operator=(const InLineDirectory&) = delete;
  ~InLineDirectory();

 private:
  int previous_;
};

// Sysop notices would flood standard error at thousands of inputs a second.
class DiscardNotices final : public platform::NoticeSink {
 public:
  void Line(std::string_view) override {}
};

// Keys onto the local keyboard, where a scan code after a 0 that would open the file
// display, the security box or a shell (each waits on the real keyboard, which no script
// reaches) becomes F7, which is no hot key. `last` is the byte typed before, kept by the
// caller from one call to the next.
void TypeHeadless(platform::FakeKeyboard& keys, std::string_view bytes, uint8_t& last);

// The start of a target that runs a visit: a way out removes the activity file in RA, which
// must not be a real BBS's, and the sysop's notices would flood standard error.
void SetUpVisitTarget();

// The fake multitasker's answers; its idle hook plays the next event of the script.
class ScriptedMultitasker final : public platform::Multitasker {
 public:
  explicit ScriptedMultitasker(std::function<void()> play) : play_(std::move(play)) {}
  void DosRequest(platform::Registers& r) override { fake.DosRequest(r); }
  void ApiRequest(platform::Registers& r) override { fake.ApiRequest(r); }
  void Idle() override {
    fake.Idle();
    play_();
  }

  platform::FakeMultitasker fake;

 private:
  std::function<void()> play_;
};

// What a visit's set-up takes from a target's setting bytes.
struct MidVisit {
  bool remote, ansi, avatar, desqview, hot_keys;
  int32_t time_left;
  uint8_t hour, minute;
};

// A door in the middle of a visit, as the terminal tests set one up: the fakes in place,
// a fresh session, exit record and configuration, DESQview detected or not, the output
// state as the door starts it, paging off and the clock's minute the last one seen.
void StartMidVisit(const MidVisit& visit, platform::FakeClock& clock, platform::FakeKeyboard& keys,
                   ScriptedMultitasker& multitasker);
// Takes the fakes of StartMidVisit out again.
void EndMidVisit();

// Piece lengths from a small generator: mostly 1-4 bytes, so that what a reader keeps
// across pieces is often cut, and one in eight up to `longest`.
class Pieces {
 public:
  Pieces(uint16_t seed, uint32_t longest) : state_(seed * 2654435761u + 1), longest_(longest) {}
  size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    uint32_t r = state_ >> 16;
    return (r & 7) == 0 ? 1 + r % longest_ : 1 + r % 4;
  }

 private:
  uint32_t state_;
  uint32_t longest_;
};

}  // namespace fuzz
