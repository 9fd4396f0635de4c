/*
 * Writes a message of at most 255 characters locally, then leaves through DoorExit.
 */
#include "app/fatal_error.h"

#include <string>

#include "door/ways_out.h"
#include "platform/local_console.h"

namespace app {

void FatalError(std::string_view message) {
  platform::LocalWriteLn("");
  platform::SysopNotice(std::string(message.substr(0, 255)));
  door::DoorExit();
}

}  // namespace app
