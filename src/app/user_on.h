// USERON.BBS: one 214-byte record per line of the BBS, who is on it and what they do;
// which records count as a user online, and the per-line tables a list pass leaves for
// the send dialogue.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace app {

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

// The one record buffer every pass reads into.
extern UserOnRecord UserOn;

// Lines 1-255 (entry 0 is never set): a record for the line counted as a user online in
// the last list pass, and whether that record asked not to be disturbed.
extern std::array<bool, 256> OnlineLines;
extern std::array<bool, 256> NoDisturbLines;

// Opens RA\USERON.BBS with the current record-file open mode; false when it cannot.
bool OpenUserOn();
// The next whole record into UserOn; false on a short or failed read.
bool ReadUserOnRecord();
// Whether the last record has been read; a failing test stops the program with its DOS
// error, as does a failing close.
bool UserOnAtEnd();
void CloseUserOn();

bool CountsAsOnline(const UserOnRecord& record);
// The record's name is the caller's name or handle, exactly.
bool IsOwnRecord(const UserOnRecord& record);
std::string StatusText(const UserOnRecord& record);

void ClearLineTables();
// Enters a record that counts as online in the tables; a later record for the same line
// overrides an earlier one.
void EnterLine(const UserOnRecord& record);

}  // namespace app
