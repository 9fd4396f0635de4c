/*
 * Ends a run by throwing the exit code to its catcher.
 */
#include "platform/way_out.h"

namespace platform {

void EndProgram(int exit_code) { throw ProgramEnd(exit_code); }

}  // namespace platform
