#include "door/door_start.h"

#include "door/drop_files.h"
#include "platform/local_console.h"
#include "term/time_watch.h"

namespace door {

void DoorStart() {
  platform::Screen().SetMode(80, true);
  time_watch::TimeWarned = false;
  time_watch::IdleWarned = false;
  time_watch::IdleWarnDue = false;
  Session.Baud = 0;
  Session.RemoteActive = false;
  ReadDropFiles();
}

}  // namespace door
