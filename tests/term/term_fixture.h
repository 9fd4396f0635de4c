// A door in the middle of a visit, for the terminal subsystem's tests: a remote ANSI
// caller on a fake link, the fake keyboard, clock and multitasker in place.
#pragma once

#include <string>

#include "app/door_start.h"
#include "door/drop_files.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/local_console.h"
#include "platform/multitasker.h"
#include "support/bbs_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_fossil.h"
#include "support/fake_keyboard.h"
#include "support/fake_multitasker.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/paging.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace test_support {

class TermFixture : public BbsFixture {
 protected:
  void SetUp() override {
    BbsFixture::SetUp();
    clock.Set({2026, 5, 4}, {10, 20, 0, 0});
    platform::UseClock(&clock);
    platform::UseKeyboard(&keys);
    platform::UseMultitasker(&multitasker);
    app::StartModules();
    door::Session.RemoteActive = true;
    door::Session.Baud = 9600;
    door::Session.AnsiMode = true;
    door::Session.TimeLeft = 30;
    door::Session.UserName = "Ann Smith";
    term::CurFore = 7;
    term::CurBack = 0;
    term::DoorAttr = 0x07;
    term::DisablePaging();
    platform::Screen().SetWindow(1, 1, 80, 24);
  }
  void TearDown() override {
    platform::UseMultitasker(nullptr);
    platform::UseKeyboard(nullptr);
    platform::UseClock(nullptr);
    BbsFixture::TearDown();
  }
  void CallerTypes(const std::string& bytes) {
    for (char c : bytes) fossil.incoming.push_back(static_cast<uint8_t>(c));
  }
  std::string Row(int y, int from = 1, int to = 80) const {
    std::string row;
    for (int x = from; x <= to; ++x) row += static_cast<char>(platform::Screen().CellAt(x, y).character);
    return row;
  }
  void At(uint8_t hour, uint8_t minute, uint8_t second = 0) { clock.Set({2026, 5, 4}, {hour, minute, second, 0}); }

  platform::FakeClock clock;
  platform::FakeKeyboard keys;
  platform::FakeMultitasker multitasker;
  FakeFossil fossil;
};

}  // namespace test_support
