// The sysop's view of the local screen: platform::Screen() drawn on the host terminal with
// ncursesw when standard output is a terminal that is not the caller's link. Otherwise the
// run is headless and nothing is drawn. There is one view per run.
#pragma once

#include <cstdint>

#include "platform/text_screen.h"

namespace platform::terminal_view {

// Takes the terminal (full screen, keys raw) and draws, or stays headless.
void Start();
// A headless run takes a console's terminal (the descriptor, which the view owns from now
// on, and its terminfo name) as if it had been started in it, and draws. False when it
// cannot, and the descriptor is closed.
bool Attach(int fd, const char* terminal_type);
// The view is on a console's terminal; Stop() gives it back and the run is headless again.
bool OnConsole();
// The terminal drawn on, and the one keys are read from; -1 when there is none.
int Descriptor();
int KeyDescriptor();
// Counts the terminals taken, so that a reader of keys sees when another one came.
unsigned Serial();
// The terminal is taken (also while suspended).
bool Active();
// Draws what changed since the last drawing, if anything did; for when the door waits.
void DrawNow();
// Cheap enough for every character written: draws at most every ~40 ms.
void DrawIfDue();
// Gives the terminal back exactly as it was found, then writes the held sysop notices to
// standard error. Safe to call twice; also runs at exit.
void Stop();
// For a child program: the terminal in its normal mode, then taken again and redrawn.
void Suspend();
void Resume();
// While suspended: clears the terminal, so that a child program starts at its top.
void ClearSuspended();

// Standard input is the view's terminal and the view is not suspended: keys are read here.
bool ReadsKeys();
// The next input unit from the terminal (a byte or a library key code); -1 when none.
// Never blocks.
int ReadKeyCode();
// The code the terminal library gives a key it knows only by its terminfo name ("kLFT5");
// 0 when this terminal has no such key.
int NamedKeyCode(const char* name);

// The descriptor is the caller's link: a FOSSIL_COM<n> setting names the same open file
// ("fd:N") or the same device (a path), so nothing may be drawn on it or read from it.
bool IsCallersLink(int fd);
// The descriptor is the controlling terminal and another process group has it in the
// foreground (the BBS was started in the background): setting its modes or reading it
// would stop the door until it is brought forward, so the door leaves it alone.
bool InBackgroundOf(int fd);

// How a PC attribute is drawn: the library's colour numbers, and bold for a bright
// foreground when the terminal has only eight colours.
struct HostStyle {
  int foreground = 7;
  int background = 0;
  bool bold = false;
  bool blink = false;
  bool operator==(const HostStyle&) const = default;
};
HostStyle StyleOf(uint8_t attribute, bool sixteen_colours);
// 0 hidden, 1 normal, 2 very visible (a block).
int CursorVisibility(CursorShape shape);

}  // namespace platform::terminal_view
