/*
 * Sends real signals to the process and checks how the noted signals and the interruptible sleep
 * work together. The fixture holds the signal setup for the length of a test, which delivers a
 * signal, sleeps on a pipe that stays silent and reads the notes back through the Take calls. A
 * note outlives the sleep it ends, so it has to be taken before a later sleep can run its time.
 */
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/test_support.h"

namespace {

// A pipe nobody writes to: a sleep on it ends only by its timeout or a signal.
class QuietPipe {
 public:
  QuietPipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~QuietPipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  // The object keeps the write end open as well, so the read end reports neither data nor a
  // hang-up.
  pollfd Waiting() const { return {fds_[0], POLLIN, 0}; }

 private:
  int fds_[2] = {-1, -1};
};

class SignalsTest : public testing::Test {
 protected:
  test_support::DoorSignals signals;
};

TEST_F(SignalsTest, EachNoteIsTakenOnceAndTheOtherStaysPending) {
  raise(SIGHUP);
  raise(SIGTERM);
  EXPECT_TRUE(platform::SignalPending());
  EXPECT_TRUE(platform::TakeHangupSignal());
  EXPECT_FALSE(platform::TakeHangupSignal());
  EXPECT_TRUE(platform::SignalPending()) << "the terminate note was lost with the hang-up";
  EXPECT_TRUE(platform::TakeTerminateSignal());
  EXPECT_FALSE(platform::SignalPending());
}

// With a plain poll, a signal noted before the sleep would leave it to run its whole time.
TEST_F(SignalsTest, ASleepDoesNotBeginWhileASignalIsNoted) {
  for (int signal_number : {SIGHUP, SIGTERM, SIGINT}) {
    raise(signal_number);
    QuietPipe quiet;
    pollfd waiting = quiet.Waiting();
    errno = 0;
    EXPECT_EQ(platform::SleepPoll(&waiting, 1, 3000), -1) << signal_number;
    EXPECT_EQ(errno, EINTR);
    EXPECT_TRUE(platform::SignalPending()) << "a sleep takes no note away";
    // Both are taken whichever signal was raised: a note left over would end the next round's
    // sleep and hide a failure there.
    platform::TakeHangupSignal();
    platform::TakeTerminateSignal();
  }
}

TEST_F(SignalsTest, ASignalDuringTheSleepEndsIt) {
  QuietPipe quiet;
  pollfd waiting = quiet.Waiting();
  const pthread_t sleeper = pthread_self();
  std::thread bbs([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Aimed at the sleeping thread, since a signal to the whole process could be handled in this
    // helper and leave the poll asleep.
    pthread_kill(sleeper, SIGHUP);
  });
  const int result = platform::SleepPoll(&waiting, 1, 5000);
  bbs.join();
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(platform::TakeHangupSignal());
}

TEST_F(SignalsTest, WithoutASignalItIsAPoll) {
  QuietPipe quiet;
  pollfd waiting = quiet.Waiting();
  EXPECT_EQ(platform::SleepPoll(&waiting, 1, 10), 0);
  sigset_t mask;
  // With a null new set this only reads the mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGHUP)) << "the signals are let in again after the sleep";
  EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

}  // namespace
