#include "app/entry.h"

#include "app/command_line.h"
#include "door/drop_files.h"
#include "door/ways_out.h"
#include "platform/record_file.h"
#include "platform/way_out.h"

namespace app {

const char* const kActivityText = "Checking WhoIsOnline with Brindlecourt v2.3";

void RunWhoIsOnline() {
  ParseCommandLine();
  door::WriteUserDoes(kActivityText);
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  if (Options.OptNoShow) platform::EndProgram(0);
  // The list screen and its prompts are not built yet: the visit ends here in order.
  door::DoorExit();
}

}  // namespace app
