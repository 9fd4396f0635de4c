// The window of room in a driver's transmit buffer that the door's sends go straight into,
// and the inline answers it allows: the door asks for every character sent, the driver
// opens and closes it around each request.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

// CLOCK_MONOTONIC_COARSE in nanoseconds: read from the vDSO without the cycle counter, a
// few ns against some 30 for the fine clock. Its tick (1-4 ms) is fine enough to notice a
// hang-up or a key within milliseconds.
inline int64_t CoarseMonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class TransmitWindow {
 public:
  // The two requests made for every character sent, a carrier test and a transmit, have an
  // inline form: while the driver keeps this window of room in its transmit buffer open, it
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
  // How many bytes the open window takes now.
  size_t Room() const { return static_cast<size_t>(send_end_ - send_next_); }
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

  // The driver's side. Closed at `start`, the beginning of the driver's buffer, with
  // nothing known of the line; opened with room up to `end`; the line known to be quiet
  // until `until` (CoarseMonotonicNs()).
  void Close(uint8_t* start) {
    send_next_ = send_end_ = status_mark_ = start;
    quiet_until_ = 0;
  }
  void Open(uint8_t* end, bool takes_ff) {
    window_takes_ff_ = takes_ff;
    send_end_ = end;
  }
  void KnowQuietUntil(int64_t until) { quiet_until_ = until; }
  // Where the next byte goes (null before the window was first closed), and the mark.
  uint8_t* Next() const { return send_next_; }
  const uint8_t* StatusMark() const { return status_mark_; }

 private:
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

}  // namespace platform
