#include "platform/cursor_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using Reports = std::vector<CursorReport>;

struct Case {
  std::string received;
  size_t expected;
  Reports reports;
  std::string keys;
};

// Cut at every point, the same bytes give the same reports and the same keys in order.
TEST(CursorReports, TakenOutOfTheCallersKeysInPiecesCutAnywhere) {
  const Case cases[] = {
      {"\x1b[12;40R", 1, {{12, 40}}, ""},
      {"a\x1b[1;1Rb\x1b[1;2R\x1b[2;1Rc", 3, {{1, 1}, {1, 2}, {2, 1}}, "abc"},
      // Keys that look like the start of one: an arrow, Esc, a lone bracket.
      {"\x1b[A\x1b\x1b[3;4R[x", 1, {{3, 4}}, "\x1b[A\x1b[x"},
      {"\x1b[5;R\x1b[;5R\x1b[5R", 1, {}, "\x1b[5;R\x1b[;5R\x1b[5R"},
      {"\x1b[123456;1R", 1, {}, "\x1b[123456;1R"},
      // Only as many as were asked for: a repeated answer after them is the caller's.
      {"\x1b[1;1R\x1b[1;1R", 1, {{1, 1}}, "\x1b[1;1R"},
      {"\x1b[7;7R", 0, {}, "\x1b[7;7R"},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.received.size(); ++cut) {
      CursorReportFilter filter;
      filter.Expect(c.expected);
      std::string keys;
      filter.Feed(std::string_view(c.received).substr(0, cut), keys);
      filter.Feed(std::string_view(c.received).substr(cut), keys);
      filter.Stop(keys);
      EXPECT_EQ(filter.TakeReports(), c.reports) << c.received << " cut at " << cut;
      EXPECT_EQ(keys, c.keys) << c.received << " cut at " << cut;
    }
  }
}

TEST(CursorReports, AfterTheWaitACutAnswerIsTheCallersAndOnlyWholeLateOnesAreTaken) {
  CursorReportFilter filter;
  filter.Expect(3);
  std::string keys;
  filter.Feed("\x1b[1;1R\x1b[4", keys);
  filter.EndWait(keys);
  EXPECT_EQ(keys, "\x1b[4") << "held bytes go to the door when the wait ends";
  keys.clear();
  filter.Feed("\x1b[2;1Rx", keys);
  filter.Feed("\x1b[", keys);
  EXPECT_EQ(keys, "x\x1b[") << "a late answer whole in its piece is taken; a key is never held";
  EXPECT_EQ(filter.TakeReports(), (Reports{{1, 1}, {2, 1}}));
  EXPECT_TRUE(filter.expecting());
}

}  // namespace
}  // namespace platform
