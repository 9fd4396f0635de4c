#include "door/user_on_record.h"

#include "door/exit_info.h"
#include "platform/record_bytes.h"

namespace door {

std::string UserOnName(const UserOnRecord& r) {
  return platform::GetText(r.bytes, user_on::kName, user_on::kNameCapacity);
}
uint8_t UserOnLine(const UserOnRecord& r) { return platform::GetByte(r.bytes, user_on::kLine); }
uint16_t UserOnBaud(const UserOnRecord& r) { return platform::GetWord(r.bytes, user_on::kBaud); }
uint8_t UserOnStatus(const UserOnRecord& r) { return platform::GetByte(r.bytes, user_on::kStatus); }
uint8_t UserOnAttribute(const UserOnRecord& r) { return platform::GetByte(r.bytes, user_on::kAttribute); }
std::string UserOnDescription(const UserOnRecord& r) {
  return platform::GetText(r.bytes, user_on::kDescription, user_on::kDescriptionCapacity);
}

bool IsOwnRecord(const UserOnRecord& record) {
  std::string name = UserOnName(record);
  // An empty record is nobody's: a caller without a handle must not claim the first free
  // line of the file.
  if (name.empty()) return false;
  return name == ExitInfoUserName() || name == ExitInfoHandle();
}

}  // namespace door
