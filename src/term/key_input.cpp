#include "term/key_input.h"

#include <array>

#include "door/desqview.h"
#include "door/drop_files.h"
#include "door/exit_info.h"
#include "door/fossil_link.h"
#include "door/ways_out.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/pc_codes.h"
#include "term/dual_output.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace term {

bool HotKeysOn = true;
bool LastKeyLocal = false;
std::string EscState;

namespace {

using platform::key::kEsc;

// Registered hot keys by scan code.
std::array<HotKeyAction, 256> registered_hot_keys{};

// Local keys read while output waited for room, left for the polls after it in order.
std::string held_keys;
constexpr size_t kHeldKeysMax = 64;
// The last key a poll returned came from the caller: a local key waiting goes first now,
// so a caller with thousands of keys typed ahead cannot keep the sysop's keys waiting.
bool caller_went_last = false;

bool LocalKeyWaiting() { return !held_keys.empty() || platform::Keys().KeyPressed(); }

uint8_t ReadLocalKey() {
  if (held_keys.empty()) return platform::Keys().ReadKey();
  auto key = static_cast<uint8_t>(held_keys.front());
  held_keys.erase(0, 1);
  return key;
}

void ChangeTimeLeft(int32_t minutes) {
  door::Session.TimeLeft += minutes;
  door::ChangeMinutesUsed(-minutes);
  TimeWarned = false;
  if (StatusPage == 1) DrawStatusLine();
}

void ShowStatusPage(uint8_t page) {
  if (StatusPage == page) return;
  StatusPage = page;
  DrawStatusLine();
}

// A sysop hot key, carried out inside the poll that read it; the result the poll returns.
uint8_t HotKey(uint8_t scan) {
  namespace s = platform::scan;
  switch (scan) {
    case s::kAltX: door::DoorExit();
    case s::kAltH: door::DoorHangup();
    case s::kF1: case s::kF2: case s::kF3: case s::kF4: case s::kF5: case s::kF6:
      ShowStatusPage(static_cast<uint8_t>(scan - s::kF1 + 1));
      return kNoKey;
    case s::kUp:
      ChangeTimeLeft(+1);
      return kNoKey;
    case s::kDown:
      ChangeTimeLeft(-1);
      return kNoKey;
    case s::kLeft: return '4';
    case s::kRight: return '6';
    default:
      if (HotKeyAction action = registered_hot_keys[scan]) action();
      return kNoKey;
  }
}

}  // namespace

void RegisterHotKey(uint8_t scan, HotKeyAction action) { registered_hot_keys[scan] = action; }

uint8_t DoorReadKey() {
  if (!CheckTime() && held_keys.empty()) {
    if (door::DesqviewPresent) door::DesqviewPause();
    return kNoKey;
  }
  const bool local_first = caller_went_last && LocalKeyWaiting();
  if (!local_first && door::Session.RemoteActive && door::RemoteCharReady()) {
    door::CheckCarrier();
    LastKeyLocal = false;
    caller_went_last = true;
    return door::FossilReceive();
  }
  caller_went_last = false;
  if (!LocalKeyWaiting()) return kNoKey;
  uint8_t result = ReadLocalKey();
  // With hot keys off the scan code stays queued and comes as a key of its own next time.
  if (result == 0) result = HotKeysOn ? HotKey(ReadLocalKey()) : kNoKey;
  LastKeyLocal = true;
  return result;
}

void WatchWhileOutputWaits() {
  static bool watching = false;
  if (watching) return;
  struct Leave {
    ~Leave() { watching = false; }
  } leave;
  watching = true;
  WatchTimeWhileSending();
  namespace s = platform::scan;
  platform::Keyboard& keys = platform::Keys();
  while (held_keys.size() + 2 <= kHeldKeysMax && keys.KeyPressed()) {
    uint8_t key = keys.ReadKey();
    if (key != 0 || !HotKeysOn) {
      held_keys += static_cast<char>(key);
      continue;
    }
    uint8_t scan = keys.ReadKey();
    // What ends the visit or only touches the sysop's status line acts at once; what would
    // take the screen over (chat, the file display, a shell) waits for the output.
    bool at_once = scan == s::kAltX || scan == s::kAltH || scan == s::kAltL || scan == s::kUp ||
                   scan == s::kDown || (scan >= s::kF1 && scan <= s::kF6);
    if (at_once) {
      HotKey(scan);
    } else {
      held_keys += '\0';
      held_keys += static_cast<char>(scan);
    }
  }
}

void KeyInputStart() {
  HotKeysOn = true;
  LastKeyLocal = false;
  EscState.clear();
  held_keys.clear();
  caller_went_last = false;
  registered_hot_keys.fill(nullptr);
}

uint8_t DoorGetKey() {
  for (;;) {
    uint8_t key = DoorReadKey();
    if (key == kEsc) {
      EscState.assign(1, static_cast<char>(kEsc));
    } else if (key == '[' && EscState.size() == 1) {
      EscState += '[';
    } else {
      uint8_t upper = platform::UpperAZ(key);
      if (EscState.size() == 2 && upper >= 'A' && upper <= 'D') {
        static constexpr std::array<uint8_t, 4> kKeypad = {'8', '2', '6', '4'};
        key = kKeypad[upper - 'A'];
      }
      EscState.clear();
    }
    if (key != kNoKey) return key;
  }
}

}  // namespace term
