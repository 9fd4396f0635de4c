/*
 * Gives typed access to the raw bytes of the caller's record, each value at its fixed offset. The
 * setters change only the record in memory; WriteBackExitInfo carries it to disk. Session holds
 * copies taken at start-up, so setting the time left here leaves Session.TimeLeft as it was.
 */
#include "door/exit_info.h"

#include <algorithm>

#include "platform/number_text.h"
#include "platform/record_bytes.h"

namespace door {

ExitInfoRecord ExitInfo;

uint16_t ExitInfoBaud() { return platform::GetWord(ExitInfo.bytes, exit_info::kBaud); }
std::string ExitInfoUserName() {
  return platform::GetText(ExitInfo.bytes, exit_info::kUserName, exit_info::kNameCapacity);
}
std::string ExitInfoHandle() { return platform::GetText(ExitInfo.bytes, exit_info::kHandle, exit_info::kNameCapacity); }
std::string ExitInfoCity() { return platform::GetText(ExitInfo.bytes, exit_info::kCity, exit_info::kCityCapacity); }
bool ExitInfoAnsi() { return platform::TestBit(3, platform::GetByte(ExitInfo.bytes, exit_info::kTerminalFlags)); }
bool ExitInfoAvatar() { return platform::TestBit(1, platform::GetByte(ExitInfo.bytes, exit_info::kUserFlags)); }
bool ExitInfoHidden() { return platform::TestBit(3, platform::GetByte(ExitInfo.bytes, exit_info::kUserFlags)); }
uint16_t ExitInfoTimeLeft() { return platform::GetWord(ExitInfo.bytes, exit_info::kTimeLeft); }
uint16_t ExitInfoSecurity() { return platform::GetWord(ExitInfo.bytes, exit_info::kSecurity); }
void SetExitInfoSecurity(uint16_t security) { platform::PutWord(ExitInfo.bytes, exit_info::kSecurity, security); }

uint16_t StoredTimeLeft(int32_t time_left) {
  // -5 is stored as 0 and 70000 as 65535; the cast alone would turn 70000 into 4464.
  return static_cast<uint16_t>(std::clamp<int32_t>(time_left, 0, 65535));
}

void SetExitInfoTimeLeft(int32_t time_left) {
  platform::PutWord(ExitInfo.bytes, exit_info::kTimeLeft, StoredTimeLeft(time_left));
}

void ChangeMinutesUsed(int32_t minutes) {
  // The sum is signed and wider than the word, so 0 minus 1 shows up as -1 and is stored as 0.
  int32_t used = platform::GetWord(ExitInfo.bytes, exit_info::kMinutesUsed) + minutes;
  platform::PutWord(ExitInfo.bytes, exit_info::kMinutesUsed, static_cast<uint16_t>(used < 0 ? 0 : used));
}

bool ChatRequested() { return platform::GetByte(ExitInfo.bytes, exit_info::kChatRequest) != 0; }
std::string ChatReason() { return platform::GetText(ExitInfo.bytes, exit_info::kChatReason, kTextToEnd); }

// Zeroing the length is enough to empty the reason; its old characters stay in the record and are
// written back with it.
void AnswerChatRequest() {
  platform::PutByte(ExitInfo.bytes, exit_info::kChatRequest, 0);
  platform::PutByte(ExitInfo.bytes, exit_info::kChatReason, 0);  // the reason's length byte
}

void ClearPages() { platform::PutWord(ExitInfo.bytes, exit_info::kPages, 0); }

}  // namespace door
