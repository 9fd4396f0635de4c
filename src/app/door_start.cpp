/*
 * Takes a visit from an unprepared local screen to a caller's terminal ready for output. The
 * modules get their start state first, then the drop files are read, and the checks on the link
 * and on ANSI or AVATAR follow because they depend on door::Session. A failed check ends the visit
 * before the terminal is set up.
 */
#include "app/door_start.h"

#include "ansi/ansi_display.h"
#include "chat/chat.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "door/ways_out.h"
#include "editor/field_editor.h"
#include "platform/caller_link.h"
#include "platform/local_console.h"
#include "platform/pc_codes.h"
#include "sysop/sysop_keys.h"
#include "term/caller_terminal.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/paging.h"
#include "term/screen_shadow.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace app {

void StartModules() {
  door::DropFilesStart();
  editor::EditStart();
  ansi::AnsiStart();
  term::DualOutputStart();
  term::PagingStart();
  term::KeyInputStart();
  term::StatusLineStart();
  term::ScreenShadowStart();
  term::TimeWatchStart();
  // Registers Alt+C with the hot keys, so it has to stay after KeyInputStart.
  chat::ChatStart();
  sysop::SysopStart();
}

void DoorStart() {
  platform::Screen().SetMode(80, true);
  // Has to precede ReadDropFiles, or the start values could overwrite what the drop files
  // supplied.
  StartModules();
  door::ReadDropFiles();
  if (door::Session.RemoteActive && !door::FossilInit()) {
    // A wait for the caller that the sysop or the BBS ended is the end of the visit, not
    // a missing driver.
    door::ActOnSignals();
    platform::SysopNotice("Unable to detect Fossil driver...");
    const std::string why = platform::TheCallerLink().AbsenceReason();
    if (!why.empty()) platform::SysopErrorLine(why);
    door::DoorExit();
  }
  if (!door::Session.AnsiMode && !door::Session.AvatarMode) {
    term::DoorWriteLn("This door must Use Ansi or Avatar Codes, Back to System...");
    door::DoorExit();
  }
  term::SetUpCallerTerminal();
  term::StatusPage = 1;
  term::DrawStatusLine();
  door::FossilFlush();
  term::SetFore(platform::colour::kLightGrey);
  term::SetBack(platform::colour::kBlack);
  term::DoorClrEol();
}

}  // namespace app
