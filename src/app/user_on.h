// USERON.BBS as the application reads it: which records count as a user online, and the
// per-line tables a list pass leaves for the send dialogue.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/user_on_record.h"

namespace app {

// The record's layout and fields are the drop files' (the door reads the caller's line
// from it); the application names them as its own.
using door::kUserOnSize;
using door::UserOnRecord;
namespace user_on = door::user_on;
using door::IsOwnRecord;
using door::UserOnAttribute;
using door::UserOnBaud;
using door::UserOnDescription;
using door::UserOnLine;
using door::UserOnName;
using door::UserOnStatus;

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
std::string StatusText(const UserOnRecord& record);

void ClearLineTables();
// Enters a record that counts as online in the tables; a later record for the same line
// overrides an earlier one.
void EnterLine(const UserOnRecord& record);

}  // namespace app
