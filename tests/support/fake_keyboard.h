// A keyboard for unit tests: it types what a test queued.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/keyboard.h"

namespace platform {

// A keyboard that types what a test queued.
class FakeKeyboard final : public Keyboard {
 public:
  void Type(std::string_view keys);
  void PressExtended(uint8_t scan_code);
  size_t Pending() const { return queue_.size(); }
  bool KeyPressed() override { return !queue_.empty(); }
  uint8_t ReadKey() override;

 private:
  std::deque<uint8_t> queue_;
};

}  // namespace platform
