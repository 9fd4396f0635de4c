// The sysop's tools on their hot keys: Alt+L, Alt+S, Alt+D and Alt+J.
#pragma once

namespace sysop {

// Registers the tools' hot keys with the key reader; its start routine must have run before.
void SysopStart();

}  // namespace sysop
