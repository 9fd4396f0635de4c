// The serial driver behind the caller's link, reached as DOS reached it: a request with
// its function in AH and the port in DX, the results in AX. The door makes exactly the
// requests it lists; what answers them is a driver of our own over a descriptor, a serial
// device or a TCP connection.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

namespace platform {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};

namespace fossil {
constexpr uint8_t kTransmit = 0x01;    // AL = character; waits for room
constexpr uint8_t kReceive = 0x02;     // AL = character; waits for one
constexpr uint8_t kStatus = 0x03;      // AH bit 0 data waiting, AL bit 7 carrier
constexpr uint8_t kInit = 0x04;        // AX = 1954h when present
constexpr uint8_t kDeinit = 0x05;
constexpr uint8_t kSetDtr = 0x06;      // AL = 0 lower, 1 raise
constexpr uint8_t kFlushOutput = 0x08; // returns when everything buffered is sent
constexpr uint16_t kSignature = 0x1954;
constexpr uint8_t kDataWaiting = 0x01; // in AH
constexpr uint8_t kCarrier = 0x80;     // in AL
}  // namespace fossil

// CLOCK_MONOTONIC_COARSE in nanoseconds: read from the vDSO without the cycle counter, a
// few ns against some 30 for the fine clock. Its tick (1-4 ms) is fine enough to notice a
// hang-up or a key within milliseconds.
inline int64_t CoarseMonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The caller's terminal as the last word of the driver's setting names it: a PC-style ANSI
// terminal, an xterm-style one taking code page 437 or speaking UTF-8, or asked at the start.
enum class CallerTerminal : uint8_t { kBbs, kVt, kUtf8, kAuto };

// A terminal's answer to ESC[6n, ESC "[" row ";" column "R", as it gave the numbers.
struct CursorReport {
  int row = 0, column = 0;
  bool operator==(const CursorReport&) const = default;
};

class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  // One request, as interrupt 14h: registers in, results in the same registers.
  virtual void Request(Registers& registers) = 0;

  // The two requests made for every character sent, a carrier test and a transmit, have an
  // inline form: while the driver keeps a window of room in its transmit buffer open, it
  // knows the carrier is present (from its last contact with the kernel) and takes bytes
  // straight into the window. A closed window sends the request the long way.
  bool CarrierKnownPresent() const { return send_next_ < send_end_; }
  bool TakeIntoWindow(uint8_t ch) {
    if (send_next_ >= send_end_ || (ch == 0xFF && !window_takes_ff_)) return false;
    *send_next_++ = ch;
    return true;
  }
  // A whole text into the window, or nothing when it does not fit: then every byte would
  // have found the carrier present and room in the window, as one at a time.
  bool TakeRunIntoWindow(std::string_view text) {
    if (text.empty()) return true;
    if (static_cast<size_t>(send_end_ - send_next_) < text.size()) return false;
    if (!window_takes_ff_ && text.find('\xFF') != std::string_view::npos) return false;
    std::memcpy(send_next_, text.data(), text.size());
    send_next_ += text.size();
    return true;
  }
  // The status request the door makes between two pieces of output (a key check during a
  // display) has an inline form too: while the driver knows the line is quiet (nothing
  // received, the carrier present, learnt recently enough), it answers "no key" without
  // the long way. Only when bytes went into the window since the last request or inline
  // answer: two status requests in a row are a poll of a key wait and take the long way.
  bool QuietLineKnown() {
    if (send_next_ == status_mark_ || CoarseMonotonicNs() >= quiet_until_) return false;
    status_mark_ = send_next_;
    return true;
  }
  // The descriptor a waiting door may sleep on for the caller's bytes, -1 when none; and
  // whether received bytes are already held in the driver's own buffer (or the carrier is
  // known to be gone): then the door must look at the status before it sleeps.
  virtual int WaitDescriptor() const { return -1; }
  virtual bool HasBufferedInput() const { return false; }
  // Everything buffered goes to the operating system now; called before the door sleeps.
  virtual void PushOutput() {}
  // The longest a door may sleep on the descriptor before it must look at the line again
  // (-1: no limit): a modem's DCD line does not wake a sleep when it drops.
  virtual int MaxSleepMs() const { return -1; }

  // The caller's terminal as the driver's setting names it.
  virtual CallerTerminal Terminal() const { return CallerTerminal::kBbs; }
  // From now on the door's code page 437 characters go to the caller as UTF-8, and what the
  // caller types in UTF-8 reaches the door as code page 437 bytes (false: bytes as they are).
  virtual void UseUtf8(bool /*on*/) {}
  // Sends `question` to the caller and waits up to `timeout_ms` for `count` cursor position
  // reports, which are taken out of the caller's input (keys typed meanwhile stay, in order);
  // the reports that came in time, in order.
  virtual std::vector<CursorReport> AskCursorReports(std::string_view /*question*/, size_t /*count*/,
                                                     int /*timeout_ms*/) {
    return {};
  }
  // Why the last init found no usable link, as one line for the sysop; empty when unknown.
  virtual std::string AbsenceReason() const { return {}; }

 protected:
  // The open window: [send_next_, send_end_) of the driver's transmit buffer. A driver
  // that escapes 0xFF on the line (telnet) keeps that byte out of the window.
  uint8_t* send_next_ = nullptr;
  uint8_t* send_end_ = nullptr;
  bool window_takes_ff_ = true;
  // Where the window stood at its opening or at the last inline status answer (past its
  // opening point once there was one), and the CoarseMonotonicNs() from which the line is
  // no longer known to be quiet (0: not known at all).
  uint8_t* status_mark_ = nullptr;
  int64_t quiet_until_ = 0;
};

// The driver of this run. Unless a test put another in place it is the host's: at the
// init request for port p it opens what the setting FOSSIL_COM<p+1> names ("fd:N",
// "fd:N:telnet", a device path, "listen:ADDRESS:PORT", "listen:ADDRESS:PORT:telnet");
// with no setting, or one that cannot be used, it answers as absent.
namespace fossil_detail {
extern FossilDriver* current;
}
// Inline: it is asked twice for every character sent.
inline FossilDriver& Fossil() { return *fossil_detail::current; }
// Puts another driver in place (a test's); null puts back the host's.
void UseFossil(FossilDriver* driver);

}  // namespace platform
