#include "platform/way_out.h"

int main() {
  try {
    return 0;
  } catch (const platform::ProgramEnd& end) {
    return end.ExitCode();
  }
}
