// Turns what a host terminal sends for a key into what the PC keyboard gave the door:
// bytes, and an extended key as 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// How long a lone Esc (or an unfinished sequence) is held for the rest of a key.
constexpr int kEscapeDelayMs = 25;

class KeyDecoder {
 public:
  // Input units are bytes (0-255) or the key codes of the terminal library (KEY_UP ...).
  void Feed(int unit);
  // The extended keys the terminal library knows only by name ("kLFT5") get their codes
  // at run time; the pairs are code and scan code.
  void SetNamedKeyCodes(std::vector<std::pair<int, uint8_t>> codes);
  // Bytes are held that may be the start of a longer sequence.
  bool Partial() const { return state_ != State::kGround; }
  // The escape delay has passed: what is held is taken as typed (a lone Esc is 27).
  void Flush();
  bool Ready() const { return !out_.empty(); }
  // The next byte for the door; only when Ready().
  uint8_t Next();
  // The terminal was resized since the last call.
  bool TakeResize();

 private:
  enum class State { kGround, kEsc, kCsi, kSs3, kLinuxF, kUtf8 };
  void Ground(uint8_t byte);
  void Esc(uint8_t byte);
  void Csi(uint8_t byte);
  void Ss3(uint8_t byte);
  void LinuxF(uint8_t byte);
  void Utf8(uint8_t byte);
  void LibraryKey(int code);
  void DispatchCsi(uint8_t final_byte);
  void Emit(uint8_t byte) { out_.push_back(byte); }
  void Extended(uint8_t scan_code);
  void Meta(uint8_t byte);
  // Gives up on the held bytes: each is taken as typed, then the state is ground.
  void Release();

  State state_ = State::kGround;
  std::string held_;  // the bytes of the sequence so far
  int utf8_missing_ = 0;
  char32_t utf8_value_ = 0;
  std::vector<std::pair<int, uint8_t>> named_codes_;
  std::deque<uint8_t> out_;
  bool resized_ = false;
};

}  // namespace platform
