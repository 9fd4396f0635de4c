/*
 * Checks the test keyboard's queue: typed bytes come out in order, an extended key gives a 0 byte
 * and then its scan code, and reading an empty queue returns 255.
 */
#include "platform/keyboard.h"
#include "support/fake_keyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Drain(platform::Keyboard& keyboard) {
  std::vector<int> keys;
  while (keyboard.KeyPressed()) keys.push_back(keyboard.ReadKey());
  return keys;
}

TEST(FakeKeyboard, DeliversBytesAndExtendedKeysInOrder) {
  platform::FakeKeyboard keyboard;
  EXPECT_FALSE(keyboard.KeyPressed());
  keyboard.Type("y\r");
  keyboard.PressExtended(platform::scan::kF1);
  // The length is passed because the text holds a zero byte, where a plain C string would end.
  keyboard.Type(std::string_view("\x1b\x00\xff", 3));
  keyboard.PressExtended(platform::scan::kAltX);
  EXPECT_EQ(keyboard.Pending(), 9u);
  EXPECT_EQ(Drain(keyboard), (std::vector<int>{'y', 13, 0, 0x3B, 27, 0, 255, 0, 0x2D}));
  EXPECT_EQ(keyboard.Pending(), 0u);
}

TEST(FakeKeyboard, ReadingWithNothingWaitingGives255) {
  platform::FakeKeyboard keyboard;
  EXPECT_EQ(keyboard.ReadKey(), 255);
  keyboard.Type("a");
  EXPECT_EQ(keyboard.ReadKey(), 'a');
  EXPECT_EQ(keyboard.ReadKey(), 255);
  EXPECT_FALSE(keyboard.KeyPressed());
}

}  // namespace
