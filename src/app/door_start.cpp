#include "app/door_start.h"

#include "chat/chat.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "door/ways_out.h"
#include "platform/local_console.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/paging.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace app {
namespace {

void SetStartValues() {
  term::LocalEchoOff = false;
  term::CurFore = 15;
  term::CurBack = 1;
  term::PagingOn = false;
  term::LineCount = 0;
  term::PageLength = 0;
  term::KeyInputStart();
  chat::ChatStart();
  door::Session.Baud = 0;
  door::Session.RemoteActive = false;
}

}  // namespace

void DoorStart() {
  platform::Screen().SetMode(80, true);
  SetStartValues();
  term::TimeWatchStart();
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
  term::SetFore(7);
  term::SetBack(0);
  term::DoorClrEol();
}

}  // namespace app
