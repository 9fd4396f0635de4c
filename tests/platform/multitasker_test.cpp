#include "platform/multitasker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/host_keyboard.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "support/fake_keyboard.h"
#include "pseudo_terminal.h"

namespace {

// A link for the host's idle sleep: its descriptor is one end of a pipe the test holds, and
// what it says after the push before the sleep is set by the test.
class IdleLink final : public platform::FossilDriver {
 public:
  IdleLink() {
    EXPECT_EQ(pipe(pipe_), 0);
    platform::UseFossil(this);
  }
  ~IdleLink() override {
    platform::UseFossil(nullptr);
    close(pipe_[0]);
    close(pipe_[1]);
  }
  void Request(platform::Registers&) override {}
  int WaitDescriptor() const override {
    ++descriptor_asked;
    return pipe_[0];
  }
  bool HasBufferedInput() const override { return gone; }
  void PushOutput() override { gone = gone_after_push; }
  int MaxSleepMs() const override { return max_sleep_ms; }
  // A byte from the caller: a sleep on the link ends.
  void CallerTypes() { EXPECT_EQ(write(pipe_[1], "x", 1), 1); }

  bool gone = false;
  bool gone_after_push = false;
  int max_sleep_ms = -1;
  mutable int descriptor_asked = 0;

 private:
  int pipe_[2] = {-1, -1};
};

class HostIdleTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::UseMultitasker(nullptr);
    platform::UseKeyboard(&keys);
  }
  void TearDown() override { platform::UseKeyboard(nullptr); }
  platform::FakeKeyboard keys;
};

// A caller who stopped reading makes the push before the sleep give up and drop the line;
// the door must look at the line again at once rather than sleep up to a minute.
TEST_F(HostIdleTest, ALineLostInThePushBeforeTheSleepEndsTheIdleAtOnce) {
  IdleLink link;
  link.gone_after_push = true;
  link.CallerTypes();  // were it to sleep after all, the sleep would not last
  platform::TheMultitasker().Idle();
  EXPECT_EQ(link.descriptor_asked, 0) << "it went to sleep on a line already lost";
}

// A modem's DCD line wakes no sleep when it drops: the driver's limit bounds every sleep.
// Without it the second sleep here would run to the next minute; the byte from the caller
// after ten seconds lets such a sleep go.
TEST_F(HostIdleTest, EverySleepKeepsToTheDriversLimit) {
  IdleLink link;
  link.max_sleep_ms = 20;
  std::promise<void> slept;
  std::thread caller([&link, done = slept.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) link.CallerTypes();
  });
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) platform::TheMultitasker().Idle();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  slept.set_value();
  caller.join();
  EXPECT_EQ(link.descriptor_asked, 3);
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// A terminal that hangs up under the door (no SIGHUP when it is not the door's controlling
// terminal) reports a hang-up at once, for ever: a door that went on waiting for its keys
// would never sleep again.
TEST(HostIdle, AKeyboardWhoseTerminalHungUpIsNoLongerWaitedFor) {
  platform_test::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  platform_test::DescriptorSwap input(STDIN_FILENO, terminal.slave());
  platform::HostKeyboard keyboard;
  keyboard.Start();
  const int before = keyboard.WaitDescriptor();
  platform::UseKeyboard(&keyboard);
  platform::UseMultitasker(nullptr);
  IdleLink link;
  link.max_sleep_ms = 50;  // should the hang-up not be noticed, the test still goes on
  terminal.HangUp();
  platform::TheMultitasker().Idle();
  const int after = keyboard.WaitDescriptor();
  const bool pressed = keyboard.KeyPressed();
  platform::UseKeyboard(nullptr);
  keyboard.Stop();
  input.Restore();
  EXPECT_EQ(before, STDIN_FILENO);
  EXPECT_EQ(after, -1);
  EXPECT_FALSE(pressed);
  EXPECT_TRUE(keyboard.Silent());
}

}  // namespace
