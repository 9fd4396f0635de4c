// Start-up in its fixed order, and the one place where a way out becomes an exit code.
#include <string>
#include <vector>

#include "app/entry.h"
#include "door/desqview.h"
#include "door/door_start.h"
#include "editor/field_editor.h"
#include "platform/host_keyboard.h"
#include "platform/local_console.h"
#include "platform/program_params.h"
#include "platform/signals.h"
#include "platform/terminal_view.h"
#include "platform/way_out.h"

namespace {

// The sysop's terminal is given back on every way out, after which the held notices follow.
struct LocalConsole {
  LocalConsole() {
    platform::terminal_view::Start();
    keyboard.Start();
    platform::UseKeyboard(&keyboard);
  }
  ~LocalConsole() {
    platform::UseKeyboard(nullptr);
    keyboard.Stop();
    platform::terminal_view::Stop();
  }
  platform::HostKeyboard keyboard;
};

}  // namespace

int main(int argc, char** argv) {
  platform::SetProgramParams(std::vector<std::string>(argv + 1, argv + argc));
  platform::InstallDoorSignals();
  LocalConsole console;
  try {
    door::DesqviewDetect();
    editor::EditStart();
    door::DoorStart();
    app::RunWhoIsOnline();
  } catch (const platform::ProgramEnd& end) {
    return end.ExitCode();
  }
}
