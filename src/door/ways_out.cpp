#include "door/ways_out.h"

#include <algorithm>

#include "door/drop_files.h"
#include "platform/record_bytes.h"
#include "platform/way_out.h"

namespace door {

uint16_t StoredTimeLeft(int32_t time_left) {
  return static_cast<uint16_t>(std::clamp<int32_t>(time_left, 0, 65535));
}

void DoorExit() {
  platform::PutWord(ExitInfo.bytes, exit_info::kTimeLeft, StoredTimeLeft(Session.TimeLeft));
  WriteBackExitInfo();
  RemoveUserDoes();
  platform::EndProgram(1);
}

}  // namespace door
