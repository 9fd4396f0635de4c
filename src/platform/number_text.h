// The decimal text of a number and the test of one bit of a byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::array<uint8_t, 8> BitMasks = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

// Decimal, a leading minus sign when negative, no leading zeros, no padding.
std::string NumberText(int32_t value);

// Bit 0 is the least significant; every caller passes a constant bit number 0-7.
constexpr bool TestBit(int bit, uint8_t value) { return (value & BitMasks[static_cast<size_t>(bit)]) != 0; }

}  // namespace platform
