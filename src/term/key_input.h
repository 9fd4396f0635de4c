// Every key the door reads, from the caller or the sysop's keyboard, and the sysop's hot
// keys, which act inside the poll that reads them.
#pragma once

#include <cstdint>
#include <string>

namespace term {

constexpr uint8_t kNoKey = 255;

extern bool HotKeysOn;     // local extended keys are hot keys
extern bool LastKeyLocal;  // the last key came from the local keyboard
extern std::string EscState;  // progress through a caller's ESC "[" sequence

// A sysop hot key carried out by a layer above the terminal (the chat, the sysop's tools),
// inside the poll that read it. Registered at start-up by its owner's start routine; a key
// with nothing registered is no key.
using HotKeyAction = void (*)();
void RegisterHotKey(uint8_t scan, HotKeyAction action);
// Forgets every registered hot key; the key reader's other start values with it.
void KeyInputStart();

// One poll: the key, or 255 when none was waiting. Never waits.
uint8_t DoorReadKey();
// Waits for a key; a caller's cursor keys arrive as the keypad digits 8, 2, 6, 4.
uint8_t DoorGetKey();

// While output waits for room on the caller's link: the time watch goes on and the sysop's
// keys are read, those that end the visit or change only the status line acting at once,
// the others kept for the next polls. Does nothing when called from inside itself.
void WatchWhileOutputWaits();

}  // namespace term
