// Start-up in its fixed order, and the one place where a way out becomes an exit code.
#include <string>
#include <vector>

#include "app/entry.h"
#include "door/door_start.h"
#include "platform/program_params.h"
#include "platform/signals.h"
#include "platform/way_out.h"

int main(int argc, char** argv) {
  platform::SetProgramParams(std::vector<std::string>(argv + 1, argv + argc));
  platform::InstallDoorSignals();
  try {
    door::DoorStart();
    app::RunWhoIsOnline();
  } catch (const platform::ProgramEnd& end) {
    return end.ExitCode();
  }
}
