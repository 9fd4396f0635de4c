// The seven option flags of the command line, set once before the run mode is chosen.
#pragma once

namespace app {

struct CommandOptions {
  bool OptNoLocal = false;
  bool OptHid = false;
  bool OptOn = false;
  bool OptOff = false;
  bool OptNoShow = false;
  bool OptMsg = false;
  bool OptDist = false;
};

extern CommandOptions Options;

// Fills Options from the first seven parameters, or writes "Error reading command line"
// for the sysop and ends the visit.
void ParseCommandLine();

}  // namespace app
