// The record layouts bbsfiles writes and reads back: sizes, offsets and text capacities of
// the fields the door uses. Kept apart from the door's own tables on purpose, so that the
// tool checks the door's readers instead of sharing their mistakes.
#pragma once

#include <cstddef>

namespace bbsfiles {

// The longest text a field can hold when it runs to the end of its record.
constexpr size_t RoomToEnd(size_t record_size, size_t offset) { return record_size - offset - 1; }

namespace useron {
constexpr size_t kSize = 214;
constexpr size_t kName = 0;  // text, 35
constexpr size_t kNameCapacity = 35;
constexpr size_t kLine = 72;  // byte
constexpr size_t kBaud = 73;  // word
constexpr size_t kStatus = 101;
constexpr size_t kAttribute = 102;  // bit 0 hidden, bit 3 do not disturb
constexpr size_t kDescription = 103;  // text to the end of the record
constexpr size_t kDescriptionCapacity = RoomToEnd(kSize, kDescription);
constexpr unsigned kHiddenBit = 0x01;
constexpr unsigned kNoDisturbBit = 0x08;
}  // namespace useron

namespace exitinfo {
constexpr size_t kSize = 2363;
constexpr size_t kBaud = 0;  // word
constexpr size_t kName = 241;  // text, 35
constexpr size_t kNameCapacity = 35;
constexpr size_t kCity = 277;  // text, 25
constexpr size_t kCityCapacity = 25;
constexpr size_t kHandle = 507;  // text, 35 like the name it stands for
constexpr size_t kHandleCapacity = 35;
constexpr size_t kTerminalFlags = 675;  // bit 3 ANSI
constexpr unsigned kAnsiBit = 0x08;
constexpr size_t kUserFlags = 676;  // bit 1 AVATAR, bit 3 hidden
constexpr unsigned kAvatarBit = 0x02;
constexpr unsigned kHiddenBit = 0x08;
constexpr size_t kSecurity = 691;  // word
constexpr size_t kMinutesUsed = 721;  // word
constexpr size_t kTimeLeft = 1293;  // word
constexpr size_t kPages = 1303;  // word
constexpr size_t kChatRequest = 1317;  // byte, 0 or 1
constexpr size_t kChatReason = 2182;  // text to the end of the record
constexpr size_t kChatReasonCapacity = RoomToEnd(kSize, kChatReason);
}  // namespace exitinfo

// The three texts have no stated width; each may run to the end of the record, so a long
// one covers the fields after it.
namespace config {
constexpr size_t kSize = 6331;
constexpr size_t kBbsText = 1258;  // put in the log name by @B
constexpr size_t kSysopName = 1374;
constexpr size_t kLogTemplate = 1410;
constexpr size_t kTextCapacity = 255;
}  // namespace config

namespace modem {
constexpr size_t kSize = 1159;
constexpr size_t kComPort = 0;  // counted from 1
}  // namespace modem

}  // namespace bbsfiles
