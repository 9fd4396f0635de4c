/*
 * Checks the stream device that passes text to the ANSI interpreter: when buffered text reaches
 * the screen, what assigning a stream resets, that input reads as empty, and that output made
 * during output keeps its order. The tests compare the emulated screen after each step. Assigning
 * turns unitbuf on, so tests that need text to stay in the buffer turn it off first.
 */
#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <string>

#include "ansi/ansi_display.h"
#include "ansi/ansi_screen.h"
#include "platform/local_console.h"

namespace {

using ansi_test::Rows;
using ansi_test::ScreenRows;

class AnsiDeviceTest : public ansi_test::AnsiTest {};

TEST_F(AnsiDeviceTest, AnsiFileIsOpenAndEachOutputOperationIsShownAtOnce) {
  ansi::AnsiFile() << "\x1B[1;31m" << "Hi" << 42;
  EXPECT_TRUE(ansi::AnsiFile().good());
  EXPECT_EQ(ScreenRows(), Rows({"Hi42"}));
  EXPECT_EQ(platform::Screen().CellAt(1, 1), (platform::Cell{'H', 0x0C}));
  ansi::AnsiFile() << '\r' << '\n' << "\x1B[2C" << std::string(3, '\xDB');
  EXPECT_EQ(ScreenRows(), Rows({"Hi42", "  \xDB\xDB\xDB"}));
}

TEST_F(AnsiDeviceTest, SharesTheInterpreterWithAnsiDisplay) {
  ansi::AnsiFile() << "\x1B[3";
  // The two routes complete each other's sequences: ESC[3 and 2m make ESC[32m, green, and ESC[4
  // and 4m make ESC[44m, a blue background.
  ansi::AnsiDisplay("2mG\x1B[4");
  ansi::AnsiFile() << "4mB";
  EXPECT_EQ(platform::Screen().CellAt(1, 1), (platform::Cell{'G', 0x02}));
  EXPECT_EQ(platform::Screen().CellAt(2, 1), (platform::Cell{'B', 0x12}));
}

TEST_F(AnsiDeviceTest, HandsOverWhenItsBufferOfOneHundredAndTwentyEightIsFullAndAtAFlush) {
  ansi::AnsiDevice device;
  std::ostream out(nullptr);
  ansi::AssignAnsi(out, device);
  out.unsetf(std::ios::unitbuf);
  out << std::string(200, 'x');
  // Of the 200 characters 128 are handed over, 80 on row 1 and 48 on row 2; the other 72 wait for
  // the flush.
  EXPECT_EQ(ScreenRows(), Rows({std::string(80, 'x'), std::string(48, 'x')}));
  out.flush();
  EXPECT_EQ(ScreenRows(), Rows({std::string(80, 'x'), std::string(80, 'x'), std::string(40, 'x')}));
  out << "\x1B[2J";
  // The clear sequence is still in the buffer, so the old rows stand until the flush.
  EXPECT_EQ(ScreenRows()[0], std::string(80, 'x'));
  out << std::flush;
  EXPECT_EQ(ScreenRows(), Rows({}));
}

TEST_F(AnsiDeviceTest, AssignDropsWhatWasBufferedAndClearsTheStreamState) {
  ansi::AnsiDevice device;
  std::ostream out(nullptr);
  EXPECT_TRUE(out.bad());
  ansi::AssignAnsi(out, device);
  out.unsetf(std::ios::unitbuf);
  out << "lost";
  out.setstate(std::ios::failbit);
  ansi::AssignAnsi(out, device);
  EXPECT_TRUE(out.good());
  EXPECT_TRUE(out.flags() & std::ios::unitbuf);
  out << "kept";
  EXPECT_EQ(ScreenRows(), Rows({"kept"}));
}

TEST_F(AnsiDeviceTest, ReadsAsEmpty) {
  ansi::AnsiDevice device;
  std::istream in(nullptr);
  ansi::AssignAnsi(in, device);
  EXPECT_TRUE(in.good());
  std::string line;
  EXPECT_FALSE(std::getline(in, line));
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(line, "");
}

// A control hook that writes to the device while the device's block is being shown.
void EchoLineEndsThroughTheDevice(uint8_t c) {
  if (c == '\n') {
    // The plain hook stands in during the nested write, whose own line feed would otherwise come
    // back here without end.
    ansi::AnsiControlHook = ansi::AnsiControl;
    ansi::AnsiFile() << "\r\n>";
    ansi::AnsiControlHook = EchoLineEndsThroughTheDevice;
    return;
  }
  ansi::AnsiControl(c);
}

TEST_F(AnsiDeviceTest, OutputMadeWhileABlockIsShownKeepsItsOrder) {
  ansi::AnsiControlHook = EchoLineEndsThroughTheDevice;
  ansi::AnsiFile() << "one\ntwo\nthree";
  EXPECT_EQ(ScreenRows(), Rows({"one", ">two", ">three"}));
}

}  // namespace
