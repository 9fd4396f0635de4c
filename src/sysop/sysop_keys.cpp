/*
 * Ties the sysop's tools to Alt keys in the key reader.
 */
#include "sysop/sysop_keys.h"

#include "platform/keyboard.h"
#include "sysop/lockout.h"
#include "sysop/sysop_functions.h"
#include "term/key_input.h"

namespace sysop {

void SysopStart() {
  namespace s = platform::scan;
  term::RegisterHotKey(s::kAltL, DoorLockout);
  term::RegisterHotKey(s::kAltS, SetUserSecurity);
  term::RegisterHotKey(s::kAltD, DisplayFile);
  // Wrapped to fit the handlers' empty parameter list; the empty command means an interactive
  // shell.
  term::RegisterHotKey(s::kAltJ, [] { DosShell(""); });
}

}  // namespace sysop
