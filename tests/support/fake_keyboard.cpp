/*
 * Keys wait in one queue, and an extended key takes two reads: 0, then its scan code.
 */
#include "support/fake_keyboard.h"

namespace platform {

void FakeKeyboard::Type(std::string_view keys) {
  for (char c : keys) queue_.push_back(static_cast<uint8_t>(c));
}

void FakeKeyboard::PressExtended(uint8_t scan_code) {
  queue_.push_back(0);
  queue_.push_back(scan_code);
}

uint8_t FakeKeyboard::ReadKey() {
  // An empty queue answers 255 instead of waiting.
  if (queue_.empty()) return 255;
  uint8_t key = queue_.front();
  queue_.pop_front();
  return key;
}

}  // namespace platform
