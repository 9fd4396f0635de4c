/*
 * Brings a visit to the point where the application can run, or ends it. The steps build on each
 * other: the drop files tell whether the caller is remote and on which port, which the driver
 * check needs, and whether the terminal can show the door, which is tested before the terminal is
 * set up.
 */
#include "door/door_start.h"

#include "chat/chat.h"
#include "door/caller_terminal.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "door/ways_out.h"
#include "platform/local_console.h"
#include "term/dual_output.h"
#include "term/paging.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace door {
namespace {

// Has to run before ReadDropFiles: clearing Baud and RemoteActive afterwards would turn a remote
// visit into a local one.
void SetStartValues() {
  term::LocalEchoOff = false;
  term::CurFore = 15;
  term::CurBack = 1;
  term::PagingOn = false;
  term::LineCount = 0;
  term::PageLength = 0;
  term::TimeWarned = false;
  term::IdleWarned = false;
  term::IdleWarnDue = false;
  chat::ChatActive = false;
  Session.Baud = 0;
  Session.RemoteActive = false;
}

}  // namespace

void DoorStart() {
  platform::Screen().SetMode(80, true);
  SetStartValues();
  ReadDropFiles();
  if (Session.RemoteActive && !FossilInit()) {
    // A wait for the caller that the sysop or the BBS ended is the end of the visit, not
    // a missing driver.
    ActOnSignals();
    platform::SysopNotice("Unable to detect Fossil driver...");
    const std::string why = platform::Fossil().AbsenceReason();
    if (!why.empty()) platform::SysopErrorLine(why);
    DoorExit();
  }
  if (!Session.AnsiMode && !Session.AvatarMode) {
    term::DoorWriteLn("This door must Use Ansi or Avatar Codes, Back to System...");
    DoorExit();
  }
  SetUpCallerTerminal();
  term::StatusPage = 1;
  term::DrawStatusLine();
  // With a remote caller this also checks the carrier, so the visit can still end here.
  FossilFlush();
  term::SetFore(7);
  term::SetBack(0);
  term::DoorClrEol();
}

}  // namespace door
