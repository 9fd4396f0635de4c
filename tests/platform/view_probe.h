// The probes that the tmux tests run: the test binary itself, started under tmux with
// PROBE_MODE set, runs the terminal view over a prepared screen. Without PROBE_MODE the
// probe test cases skip.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/local_console.h"

namespace platform_test {

// The mode the probe runs in, empty when this is an ordinary test run.
inline std::string ProbeMode() {
  const char* mode = std::getenv("PROBE_MODE");
  return mode != nullptr ? mode : "";
}

// Appends to the file the test reads (PROBE_OUT), one write each, so that a test polling
// it never sees half a report.
inline void Report(const std::string& text) {
  const char* path = std::getenv("PROBE_OUT");
  if (path == nullptr) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
  close(fd);
}

// Box corners and lines, a letter and a block from the top half of the code page, four
// colour combinations, blink, the bottom-right cell, and the cursor inside a window.
inline void PrepareProbeScreen() {
  platform::ResetScreen();
  platform::TextScreen& s = platform::Screen();
  s.SetAttribute(0x1F);  // white on blue
  s.Write("\xDA\xC4\xC4\xBF");
  s.SetAttribute(0x0E);  // yellow on black
  s.Write(" Brindle");
  s.GotoXY(1, 2);
  s.SetAttribute(0x4A);  // light green on red
  s.Write("\xB3\x84\xDB\xB3");
  s.GotoXY(1, 3);
  s.SetAttribute(0x8C);  // blinking light red
  s.Write("BLINK");
  s.SetAttribute(0x06);  // brown
  s.Write(" plain");
  s.PutCell(80, 25, platform::Cell{'#', 0x70});
  s.SetWindow(10, 5, 70, 20);
  s.GotoXY(3, 2);  // screen column 12, row 6
  s.SetCursorShape(platform::CursorShape{0, 7});
  s.SetAttribute(0x07);
}

}  // namespace platform_test
