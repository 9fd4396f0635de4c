/*
 * Uses the polling for keys as a clock: a poll that finds another minute than the last one counted
 * takes a minute from the caller. CheckTime adds the inactivity watch to this, and
 * WatchTimeWhileSending leaves it out. Both act on signals first and judge the time left after the
 * tick, so a minute just counted can warn or hang up in the same call. TimeWatchStart has to run
 * before the first poll, or the zero in LastMinute would usually count as a tick.
 */
#include "term/time_watch.h"

#include "door/drop_files.h"
#include "door/exit_info.h"
#include "door/fossil_link.h"
#include "door/ways_out.h"
#include "platform/clock.h"
#include "platform/local_console.h"
#include "platform/multitasker.h"
#include "platform/pc_codes.h"
#include "term/dual_output.h"
#include "term/status_line.h"

namespace term {

uint8_t LastMinute = 0;
uint8_t LastActivityMinute = 0;
bool TimeWarned = false;
bool IdleWarnDue = false;
bool IdleWarned = false;

namespace {

using platform::colour::kLightRed;

// A warning in light red on black to both sides, the caller's colours back after it.
void Warn(const char* text) {
  uint8_t fore = CurFore, back = CurBack;
  SetFore(kLightRed);
  SetBack(platform::colour::kBlack);
  DoorWriteLn(text);
  SetFore(fore);
  SetBack(back);
}

void CountMinute(uint8_t minute) {
  LastMinute = minute;
  door::Session.TimeLeft -= 1;
  door::ChangeMinutesUsed(+1);
  // Cleared at each tick, so that the 1-minute warning can follow the 2-minute one.
  TimeWarned = false;
  DrawStatusLine();
}

// Minutes of the hour compared as plain numbers: past the hour the watch waits for a key.
void WatchInactivity(bool key_waiting, uint8_t minute) {
  if (key_waiting) {
    LastActivityMinute = minute;
    IdleWarned = false;
    IdleWarnDue = false;
    return;
  }
  // With the last key at minute 10, the warning falls due at 12 and the hang-up comes at 13.
  if (LastActivityMinute + 1 < minute) IdleWarnDue = true;
  if (LastActivityMinute + 2 < minute) {
    SetFore(kLightRed);
    platform::SysopNotice("Hanging up due inactivity Timeout!");
    door::DoorHangup();
  }
}

void WatchTimeLeft() {
  if (door::Session.TimeLeft == 2 && !TimeWarned) {
    Warn("Warning, Only 2 Minutes left...");
    TimeWarned = true;
  }
  if (door::Session.TimeLeft == 1 && !TimeWarned) {
    Warn("Warning, Only 1 Minute left...");
    TimeWarned = true;
  }
  if (door::Session.TimeLeft <= 0) {
    SetFore(kLightRed);
    DoorWriteLn("Timeover, Hanging up, Call again Tomorrow...!");
    door::DoorHangup();
  }
}

}  // namespace

void TimeWatchStart() {
  uint8_t minute = platform::TheClock().Time().minute;
  LastMinute = minute;
  LastActivityMinute = minute;
  TimeWarned = false;
  IdleWarned = false;
  IdleWarnDue = false;
}

void WatchTimeWhileSending() {
  door::ActOnSignals();
  uint8_t minute = platform::TheClock().Time().minute;
  if (minute != LastMinute) CountMinute(minute);
  WatchTimeLeft();
}

bool CheckTime() {
  door::ActOnSignals();
  bool key_waiting = platform::Keys().KeyPressed();
  // The link is asked only when no local key waits and a remote caller is active.
  if (!key_waiting && door::Session.RemoteActive) key_waiting = door::RemoteCharReady();
  uint8_t minute = platform::TheClock().Time().minute;
  if (minute != LastMinute) CountMinute(minute);
  WatchInactivity(key_waiting, minute);
  if (IdleWarnDue && !IdleWarned) {
    Warn("Warnning - About to hangup Due inactivity!");
    IdleWarned = true;
  }
  WatchTimeLeft();
  if (key_waiting) platform::NoteActivity();
  else platform::NoteEmptyPoll();
  return key_waiting;
}

}  // namespace term
