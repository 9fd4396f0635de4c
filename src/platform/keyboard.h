// The local keyboard as the door reads it: bytes, an extended key as 0 and its scan code.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string_view>

namespace platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyPressed() = 0;
  // Only called when a key is waiting; 255 when there is none after all.
  virtual uint8_t ReadKey() = 0;
  // For a door that sleeps until a key comes: the descriptor to poll (-1: none), whether
  // keys are already read and waiting, and the longest sleep allowed (-1: no limit).
  virtual int WaitDescriptor() const { return -1; }
  virtual bool Buffered() const { return false; }
  virtual int PollTimeoutMs() const { return -1; }
  // The descriptor reported a hang-up or an error: no key will come from it, and it is no
  // longer to be waited for (it would wake every sleep at once).
  virtual void InputGone() {}
  // The descriptor has something to read: the next KeyPressed() must look.
  virtual void InputWaiting() {}
  // No key can come any more, now or later.
  bool Silent() const { return WaitDescriptor() < 0 && PollTimeoutMs() < 0 && !Buffered(); }
  // Around a child program that reads the keyboard itself.
  virtual void Suspend() {}
  virtual void Resume() {}
};

// What a sleep that waited on the keyboard's descriptor tells it.
inline void NoteKeyboardWake(Keyboard& keys, short revents) {
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) keys.InputGone();
  else if (revents & POLLIN) keys.InputWaiting();
}

// Scan codes of the extended keys the door knows.
namespace scan {
constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                  kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                  kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75, kCtrlPgDn = 0x76,
                  kCtrlHome = 0x77, kCtrlPgUp = 0x84;
constexpr uint8_t kAltS = 0x1F, kAltD = 0x20, kAltH = 0x23, kAltJ = 0x24, kAltL = 0x26,
                  kAltX = 0x2D, kAltC = 0x2E;
}  // namespace scan

}  // namespace platform
