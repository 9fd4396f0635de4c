// The local ANSI screen: ANSI-coded text shown on the local console as a caller's terminal
// shows it.
#pragma once

#include <array>
#include <cstdint>
#include <ios>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace ansi {

// Interprets the bytes in order on the local console. The interpreter's state lasts from
// call to call, so a sequence cut between two calls is carried out when it is complete.
void AnsiDisplay(std::string_view text);

// The text device: a stream whose characters go through the interpreter; open for output
// once AnsiStart has run.
std::ostream& AnsiFile();

// The module's start-up, once at program start before the door's own. Running it again
// puts every start value back.
void AnsiStart();

// Called for every character of code 0 to 32 that the interpreter writes as text.
using ControlHook = void (*)(uint8_t c);
// Given the answer to a device-status request, ESC "[" row ";" column "R".
using ReplyHook = void (*)(std::string_view reply);

extern ControlHook AnsiControlHook;  // AnsiControl at start
extern ReplyHook AnsiReplyHook;      // AnsiNoReply at start
extern bool AnsiWrap;                // the line-wrap mode last set; the console wraps anyway
extern uint16_t AnsiReportRow;       // of the last cursor-position report received
extern uint16_t AnsiReportCol;

// The default control hook: the bell sounds, backspace erases to the left, tab moves to
// the next stop; every other code is written to the console as it is.
void AnsiControl(uint8_t c);
// The default reply hook: the answer goes nowhere.
void AnsiNoReply(std::string_view reply);

// The device behind a text stream bound to the interpreter: a buffer of 128 characters,
// handed over in order when it is full and at every flush. Read from, it gives end of file.
class AnsiDevice final : public std::streambuf {
 public:
  static constexpr size_t kBufferSize = 128;
  AnsiDevice() { Empty(); }
  AnsiDevice(const AnsiDevice&) = delete;
  AnsiDevice& operator=(const AnsiDevice&) = delete;

  // Drops what is buffered.
  void Empty() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  int_type underflow() override { return traits_type::eof(); }

 private:
  void Output();

  std::array<char, kBufferSize> buffer_;
};

// Binds `f` to `device`, which must outlive the binding: the device's buffer is emptied,
// f's error state is cleared, and f hands over what it writes at the end of every output
// operation. An output stream is then open for output; an input stream reads as empty.
void AssignAnsi(std::ios& f, AnsiDevice& device);

}  // namespace ansi
