// Start-up in its fixed order, and the one place where a way out becomes an exit code.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/door_start.h"
#include "app/entry.h"
#include "door/desqview.h"
#include "door/drop_files.h"
#include "platform/console_socket.h"
#include "platform/host_fossil.h"
#include "platform/host_keyboard.h"
#include "platform/link_endpoint.h"
#include "platform/local_console.h"
#include "platform/program_params.h"
#include "platform/signals.h"
#include "platform/terminal_view.h"
#include "platform/way_out.h"
#include "term/key_input.h"

namespace {

// A descriptor that a FOSSIL_COM<n> setting names but that was not open when the door
// started would go to the first file the door opens (EXITINFO.BBS), which would then be
// taken for the caller's line. Such a number is held by a read-only descriptor, which the
// driver refuses, so the setting counts as no driver at all.
void HoldMissingLinkDescriptors() {
  for (int com = 1; com <= platform::kLastComPort; ++com) {
    auto setting = platform::ParseLinkSetting(platform::LinkSettingText(com));
    if (!setting || setting->kind != platform::LinkSetting::Kind::kDescriptor) continue;
    if (fcntl(setting->descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (held >= 0 && held != setting->descriptor) {
      dup3(held, setting->descriptor, O_CLOEXEC);
      close(held);
    }
  }
}

// A standard descriptor that is closed at the start would likewise go to EXITINFO.BBS, and
// the sysop's notices on standard error would be written into the caller's record. Each one
// missing reads and writes nothing instead.
void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// The sysop's terminal is given back on every way out, after which the held notices follow.
struct LocalConsole {
  LocalConsole() {
    platform::terminal_view::Start();
    keyboard.Start();
    platform::UseKeyboard(&keyboard);
  }
  ~LocalConsole() { Stop(0); }
  // A console attached to a headless run learns how the visit ended.
  void Stop(int exit_code) {
    platform::UseKeyboard(nullptr);
    keyboard.Stop();
    platform::terminal_view::Stop();
    platform::console_socket::Stop(exit_code);
  }
  platform::HostKeyboard keyboard;
};

platform::console_socket::LineInfo CallersLine() {
  return {.caller = door::Session.UserName, .minutes_left = door::Session.TimeLeft};
}

}  // namespace

int main(int argc, char** argv) {
  HoldMissingLinkDescriptors();
  OpenMissingStandardDescriptors();
  platform::SetProgramParams(std::vector<std::string>(argv + 1, argv + argc));
  platform::InstallDoorSignals();
  platform::SetOutputWaitWatch(term::WatchWhileOutputWaits);
  LocalConsole console;
  int exit_code = 0;
  try {
    door::DesqviewDetect();
    app::DoorStart();
    // The line is known now; a run with no terminal of its own can be attached to.
    if (!platform::terminal_view::Active()) platform::console_socket::Start(door::Session.LineNumber, CallersLine);
    app::RunWhoIsOnline();
  } catch (const platform::ProgramEnd& end) {
    exit_code = end.ExitCode();
  }
  console.Stop(exit_code);
  return exit_code;
}
