// The who's-online application: the run mode chosen from the command line.
#pragma once

namespace app {

// Runs after the door's start-up; ends the program, never returns.
[[noreturn]] void RunWhoIsOnline();

}  // namespace app
