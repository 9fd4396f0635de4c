/*
 * Checks the sysop's side: notices go to the screen and also to the sink in use, or to standard
 * error when there is none; local writes draw at the cursor; Keys() answers from the keyboard in
 * use. Screen, sink and keyboard are shared by the whole process, so the tests put them back when
 * done.
 */
#include "platform/local_console.h"
#include "support/fake_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "notice_capture.h"

namespace {

using platform_test::ScreenRow;

TEST(SysopNotice, WritesTheLineAndALineEndOnTheScreenAndToTheSink) {
  platform_test::CapturedNotices notices;
  platform::LocalWrite("Status: ");
  platform::SysopNotice("Carrier lost, returning to board...");
  platform::SysopNotice("Error writing log!");
  // "Status: " is missing here because only notices reach the sink; on the screen the first notice
  // continues that row.
  EXPECT_EQ(notices.lines, (std::vector<std::string>{"Carrier lost, returning to board...", "Error writing log!"}));
  EXPECT_EQ(ScreenRow(1), "Status: Carrier lost, returning to board...");
  EXPECT_EQ(ScreenRow(2), "Error writing log!");
  EXPECT_EQ(platform::Screen().WhereX(), 1);
  EXPECT_EQ(platform::Screen().WhereY(), 3);
}

TEST(SysopNotice, GoesToStandardErrorWithoutAnotherSink) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int saved_stderr = dup(STDERR_FILENO);
  dup2(pipe_fds[1], STDERR_FILENO);
  close(pipe_fds[1]);
  platform::UseNoticeSink(nullptr);
  platform::SysopNotice("Unable to detect Fossil driver...");
  // Putting standard error back closes the pipe's last write end, so the read below meets the end
  // of the pipe instead of blocking if nothing was written.
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  char buffer[128];
  ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
  close(pipe_fds[0]);
  platform::ResetScreen();
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "Unable to detect Fossil driver...\n");
}

TEST(LocalWrite, DrawsAtTheCursorInTheCurrentAttribute) {
  platform::ResetScreen();
  platform::Screen().GotoXY(5, 3);
  platform::Screen().SetAttribute(0x1E);
  platform::LocalWrite("ab");
  platform::LocalWriteLn("c");
  EXPECT_EQ(platform::Screen().CellAt(5, 3), (platform::Cell{'a', 0x1E}));
  EXPECT_EQ(ScreenRow(3), "    abc");
  EXPECT_EQ(platform::Screen().WhereY(), 4);
  platform::ResetScreen();
  EXPECT_EQ(ScreenRow(3), "");
  EXPECT_EQ(platform::Screen().Attribute(), 0x07);
}

TEST(Keys, AreNoneUntilAKeyboardIsPut) {
  EXPECT_FALSE(platform::Keys().KeyPressed());
  EXPECT_EQ(platform::Keys().ReadKey(), 255);
  platform::FakeKeyboard keyboard;
  keyboard.Type("q");
  platform::UseKeyboard(&keyboard);
  EXPECT_TRUE(platform::Keys().KeyPressed());
  EXPECT_EQ(platform::Keys().ReadKey(), 'q');
  platform::UseKeyboard(nullptr);
  // The key waits in the fake keyboard, but Keys() no longer asks it.
  keyboard.Type("r");
  EXPECT_FALSE(platform::Keys().KeyPressed());
}

}  // namespace
