// USERON.BBS: one 214-byte record per line of the BBS, who is on it and what they do. The
// drop-file reader finds the caller's line in it; the application lists the others.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace door {

constexpr size_t kUserOnSize = 214;

struct UserOnRecord {
  std::array<uint8_t, kUserOnSize> bytes{};
};

namespace user_on {
constexpr size_t kName = 0;         // text, 35
constexpr size_t kLine = 72;
constexpr size_t kBaud = 73;        // word, 0 = local login
constexpr size_t kStatus = 101;
constexpr size_t kAttribute = 102;  // bit 0 hidden, bit 3 do not disturb
constexpr size_t kDescription = 103;  // text to the end of the record
constexpr size_t kNameCapacity = 35;
constexpr size_t kDescriptionCapacity = kUserOnSize - kDescription - 1;
constexpr int kHiddenBit = 0;
constexpr int kNoDisturbBit = 3;
}  // namespace user_on

std::string UserOnName(const UserOnRecord& record);
uint8_t UserOnLine(const UserOnRecord& record);
uint16_t UserOnBaud(const UserOnRecord& record);
uint8_t UserOnStatus(const UserOnRecord& record);
uint8_t UserOnAttribute(const UserOnRecord& record);
std::string UserOnDescription(const UserOnRecord& record);

// The record's name is the caller's name or handle, exactly.
bool IsOwnRecord(const UserOnRecord& record);

}  // namespace door
