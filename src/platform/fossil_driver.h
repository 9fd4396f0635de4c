// The serial driver behind the caller's link, reached as DOS reached it: a request with
// its function in AH and the port in DX, the results in AX. The door makes exactly the
// requests it lists; what answers them is a driver of our own over a descriptor, a serial
// device or a TCP connection.
#pragma once

#include <cstdint>

#include "platform/transmit_window.h"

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

class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  // One request, as interrupt 14h: registers in, results in the same registers.
  virtual void Request(Registers& registers) = 0;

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
  // The driver's transmit window (transmit_window.h); a driver that keeps none answers
  // with one that never opens.
  virtual TransmitWindow& Window();
};

// The driver of this run. Unless a test put another in place it is the host's: at the
// init request for port p it opens what the setting FOSSIL_COM<p+1> names ("fd:N",
// "fd:N:telnet", a device path, "listen:ADDRESS:PORT", "listen:ADDRESS:PORT:telnet");
// with no setting, or one that cannot be used, it answers as absent.
namespace fossil_detail {
extern FossilDriver* current;
extern TransmitWindow* window;
}
inline FossilDriver& Fossil() { return *fossil_detail::current; }
// The current driver's window. Inline: it is asked twice for every character sent.
inline TransmitWindow& FossilWindow() { return *fossil_detail::window; }
// Puts another driver in place (a test's); null puts back the host's.
void UseFossil(FossilDriver* driver);

}  // namespace platform
