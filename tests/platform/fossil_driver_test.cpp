/*
 * Checks which driver Fossil() returns and that the host driver reads its port setting at each
 * init, not once at construction.
 */
#include "platform/fossil_driver.h"

#include <gtest/gtest.h>

#include "fossil_peers.h"
#include "platform/host_fossil.h"
#include "support/fake_fossil.h"

namespace {

TEST(FossilDriver, HostDriverUnlessATestPutsAnotherInPlace) {
  platform::FossilDriver& host = platform::Fossil();
  EXPECT_NE(dynamic_cast<platform::HostFossil*>(&host), nullptr);
  {
    test_support::FakeFossil fake;  // puts itself in place, and the host back when it goes
    EXPECT_EQ(&platform::Fossil(), &fake);
  }
  EXPECT_EQ(&platform::Fossil(), &host);
}

TEST(FossilDriver, HostDriverReadsItsSettingAtInit) {
  fossil_peers::SocketPair line;
  fossil_peers::Door door(platform::Fossil());
  {
    fossil_peers::ScopedSetting com1(1, std::nullopt);
    EXPECT_FALSE(door.Present());
  }
  // The same driver object, absent a moment ago, now finds the line.
  fossil_peers::ScopedSetting com1(1, line.DoorSetting());
  ASSERT_TRUE(door.Present());
  line.HandOver();
  door.Send("on the line");
  door.Deinit();
  // No flush was requested, so deinit itself has to deliver the 11 buffered bytes.
  EXPECT_EQ(fossil_peers::ReadFor(line.peer, 11), "on the line");
}

}  // namespace
