#include "app/door_start.h"

#include "ansi/ansi_display.h"
#include "chat/chat.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "door/ways_out.h"
#include "editor/field_editor.h"
#include "platform/local_console.h"
#include "sysop/sysop_keys.h"
#include "platform/pc_codes.h"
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
  chat::ChatStart();
  sysop::SysopStart();
}

void DoorStart() {
  platform::Screen().SetMode(80, true);
  StartModules();
  door::ReadDropFiles();
  if (door::Session.RemoteActive && !door::FossilInit()) {
    platform::SysopNotice("Unable to detect Fossil driver...");
    door::DoorExit();
  }
  if (!door::Session.AnsiMode && !door::Session.AvatarMode) {
    term::DoorWriteLn("This door must Use Ansi or Avatar Codes, Back to System...");
    door::DoorExit();
  }
  term::StatusPage = 1;
  term::DrawStatusLine();
  door::FossilFlush();
  term::SetFore(platform::colour::kLightGrey);
  term::SetBack(platform::colour::kBlack);
  term::DoorClrEol();
}

}  // namespace app
