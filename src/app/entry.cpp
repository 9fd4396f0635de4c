#include "app/entry.h"

#include "app/command_line.h"
#include "app/list_screen.h"
#include "app/online_messages.h"
#include "door/drop_files.h"
#include "door/ways_out.h"
#include "platform/record_file.h"
#include "platform/way_out.h"

namespace app {

void RunWhoIsOnline() {
  ParseCommandLine();
  // The log-off pass comes before the open mode is set, so it opens USERON.BBS with the
  // mode the drop-file reader left.
  if (Options.OptOff && !door::Session.Hidden) {
    SendNotices(kLogOffNotice);
    door::DoorExit();
  }
  door::WriteUserDoes("Checking WhoIsOnline with Brindlecourt v2.3");
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  if (!Options.OptNoShow) DrawTitle();
  if (Options.OptOn && !door::Session.Hidden) SendNotices(kLogOnNotice);
  if (Options.OptNoShow) platform::EndProgram(0);
  ListUsersOnline();
  for (;;) EndOfListPrompt();
}

}  // namespace app
