// The who's-online list as ANSI and AVATAR callers see it, page by page, and the keys of
// its two prompts.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <type_traits>

#include "e2e/avatar_screen.h"
#include "e2e/door_run.h"
#include "e2e/who_online.h"
#include "support/caller_screen.h"

namespace {

using e2e::BbsRun;
using e2e::DoorSession;
using e2e::Row;

const std::string kHead = e2e::kBbsHead;

// Records that never count as users online without options: they must leave no row.
const std::string kNotOnline = R"(
online line 12 name "Lena Hush" baud 2400 status 0 hidden
online
online line 13 name "Abe Gone" baud 2400 status 9
online line 15 name "Mo Later" baud 2400 status 254
)";

// Twelve users online in file order, the caller on line 2, each with the row it shows.
struct Listed {
  std::string record;
  Row row;
};

const std::vector<Listed>& TwelveOnline() {
  static const std::vector<Listed> users = {
      {R"(online line 1 name "Ada Brook" baud 2400 status 0)", e2e::ListRow("Ada Brook", "Browsing (In a menu)", 1)},
      // The caller's own line shows the activity text the door has just written.
      {R"(online line 2 name "Jonas Reed" baud 9600 status 3)",
       e2e::ListRow("Jonas Reed", "Checking WhoIsOnline with Brindlecourt v2.3", 2)},
      {R"(online line 3 name "Maximilian Thorncastle-Whitby" baud 2400 status 1)",
       e2e::ListRow("Maximilian Thorncastle-Wh", "Uploading/Downloading", 3)},
      {R"(online line 4 name "Cora Dunmere" baud 2400 status 2 dnd)",
       e2e::ListRow("Cora Dunmere", "Reading/Posting Messages", 4)},
      {R"(online line 5 name "Pip Tallow" baud 2400 status 255 description "Writing the quarterly newsletter for the lantern guild today")",
       e2e::ListRow("Pip Tallow", "Writing the quarterly newsletter for the lantern", 5)},
      {R"(online line 6 name "Wren Cobble" baud 2400 status 4
          activity 6 "Fetching STARMAP.ZIP")",
       e2e::ListRow("Wren Cobble", "Fetching STARMAP.ZIP", 6)},
      {R"(online line 7 name "Hal Osric" baud 2400 status 5)", e2e::ListRow("Hal Osric", "Answering Questionnaire", 7)},
      {R"(online line 8 name "Ivy Marsh" baud 2400 status 6)", e2e::ListRow("Ivy Marsh", "RTC", 8)},
      {R"(online line 9 name "Otto Pell" baud 2400 status 7)", e2e::ListRow("Otto Pell", "New user Login", 9)},
      {R"(online line 10 name "Quin Lark" baud 2400 status 8)", e2e::ListRow("Quin Lark", "", 10)},
      {R"(online line 200 name "Rhea Vance" baud 0 status 0)", e2e::ListRow("Rhea Vance", "Browsing (In a menu)", 200)},
      {R"(online line 11 name "Sol Brand" baud 2400 status 255 description "")", e2e::ListRow("Sol Brand", "", 11)},
  };
  return users;
}

const Listed kThirteenth = {R"(online line 14 name "Tess Ambry" baud 2400 status 2)",
                            e2e::ListRow("Tess Ambry", "Reading/Posting Messages", 14)};

// A BBS with `count` of the users above online (0, 12 or 13), among records that do not count.
std::string Bbs(int count, const std::string& terminal) {
  std::string description = kHead + "caller " + terminal + "\n";
  if (count == 0) description += "online line 2 name \"Jonas Reed\" baud 9600 status 9\n" + kNotOnline;
  const auto& users = TwelveOnline();
  for (size_t i = 0; i < users.size() && static_cast<int>(i) < count; ++i) {
    description += users[i].record + "\n";
    if (i == 5) description += kNotOnline;  // between the rows, not only after them
  }
  if (count == 13) description += kThirteenth.record + "\n";
  return description;
}

std::vector<Row> Screen(const std::vector<Row>& list, const Row& prompt) {
  std::vector<Row> rows = e2e::TitleRows();
  rows.insert(rows.end(), list.begin(), list.end());
  while (rows.size() < 22) rows.push_back(e2e::BlankRow());
  rows.push_back(prompt);
  return rows;
}

template <typename CallerTerminal>
std::string Difference(const std::string& received, const std::vector<Row>& rows) {
  CallerTerminal screen;
  screen.Feed(received);
  std::string difference = e2e::ScreenDifference(screen, rows);
  if constexpr (std::is_same_v<CallerTerminal, e2e::AvatarScreen>) {
    if (difference.empty()) difference = screen.Fault();
  }
  // The caller waits with the cursor just after the prompt.
  int after_prompt = static_cast<int>(rows[22].text.find_last_not_of(' ')) + 2;
  if (difference.empty() && (screen.CursorY() != 23 || screen.CursorX() != after_prompt)) {
    difference = "cursor at " + std::to_string(screen.CursorX()) + "," + std::to_string(screen.CursorY());
  }
  return difference;
}

std::string Difference(bool avatar, const std::string& received, const std::vector<Row>& rows) {
  return avatar ? Difference<e2e::AvatarScreen>(received, rows) : Difference<test_support::CallerScreen>(received, rows);
}

TEST(ListScreen, PagesOfTwelveRowsInAnsiAndAvatar) {
  struct Case {
    bool avatar;
    int online;
  };
  for (Case c : {Case{false, 0}, Case{false, 12}, Case{false, 13}, Case{true, 0}, Case{true, 12}, Case{true, 13}}) {
    SCOPED_TRACE((c.avatar ? "avatar, " : "ansi, ") + std::to_string(c.online) + " online");
    BbsRun bbs(Bbs(c.online, c.avatar ? "avatar" : "ansi"));
    DoorSession door(bbs, {});
    std::vector<Row> first_page;
    for (int i = 0; i < std::min(c.online, 12); ++i) first_page.push_back(TwelveOnline()[static_cast<size_t>(i)].row);
    if (c.online == 13) {
      ASSERT_TRUE(door.ReadNext("] - Continue list, "));
      ASSERT_TRUE(door.ReadNext("] - Exit"));
      EXPECT_EQ(Difference(c.avatar, door.received, Screen(first_page, e2e::PagePrompt(false))), "");
      door.Send("\r");
      ASSERT_TRUE(door.ReadNext("] - Relist users online"));
      // The thirteenth row stands alone at the top of the next page.
      EXPECT_EQ(Difference(c.avatar, door.received, Screen({kThirteenth.row}, e2e::EndPrompt(false))), "");
    } else {
      ASSERT_TRUE(door.ReadNext("] - Relist users online"));
      EXPECT_EQ(door.received.find("Continue list"), std::string::npos);
      EXPECT_EQ(Difference(c.avatar, door.received, Screen(first_page, e2e::EndPrompt(false))), "");
    }
    door.Send("\r");
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.Stderr(), "");
  }
}

// Names and activity texts come from files other users can write: what the caller's
// terminal would act on (a clear, a cursor move, AVATAR commands) reaches it as a square.
TEST(ListScreen, ControlBytesInNamesAndActivityTextsReachTheCallerAsSquares) {
  struct Case {
    bool avatar;
    std::string users;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {false,
       R"(online line 1 name "Eve\x1B[2J\x1B[1;1HForged" baud 2400 status 0
          activity 1 "\x07\x1B[5mBlinking\x0E")",
       {e2e::ListRow("Eve\xfe[2J\xfe[1;1HForged", "\xfe\xfe[5mBlinking\xfe", 1)}},
      {true,
       R"(online line 1 name "Ava\x0C\x16\x07X" baud 2400 status 255 description "Out\x19Z\x09")",
       {e2e::ListRow("Ava\xfe\xfe\xfeX", "Out\xfeZ\xfe", 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.avatar ? "avatar" : "ansi");
    BbsRun bbs(kHead + "caller " + (c.avatar ? "avatar" : "ansi") + "\n" + c.users +
               "\nonline line 2 name \"Jonas Reed\" baud 9600 status 3\n");
    DoorSession door(bbs, {});
    ASSERT_TRUE(door.ReadNext("] - Relist users online"));
    std::vector<Row> rows = c.rows;
    rows.push_back(TwelveOnline()[1].row);
    EXPECT_EQ(Difference(c.avatar, door.received, Screen(rows, e2e::EndPrompt(false))), "");
  }
}

TEST(ListScreen, EndPromptIgnoresEscAndOtherKeysRelistsOnRAndEndsOnEnter) {
  const std::string two = kHead + "caller ansi\n" + TwelveOnline()[0].record + "\n" + TwelveOnline()[1].record + "\n";
  BbsRun bbs(two + TwelveOnline()[2].record + "\n");
  BbsRun later(two);
  DoorSession door(bbs, {});
  ASSERT_TRUE(door.ReadNext("] - Relist users online"));
  std::vector<Row> rows = {TwelveOnline()[0].row, TwelveOnline()[1].row, TwelveOnline()[2].row};
  EXPECT_EQ(Difference(false, door.received, Screen(rows, e2e::EndPrompt(false))), "");

  // A user logs off while the caller looks at the list; R reads the file afresh, and the
  // row that was there is cleared.
  std::filesystem::copy_file(later.ra + "/USERON.BBS", bbs.ra + "/USERON.BBS",
                             std::filesystem::copy_options::overwrite_existing);
  // ESC, a cursor key and M (no /MSG) do nothing here; the R after them relists.
  size_t relist = door.received.size();
  door.Send("\x1b" "\x1b[A" "M" "R");
  ASSERT_TRUE(door.ReadNext("] - Relist users online"));
  // Only the list area is drawn again, not the title.
  EXPECT_EQ(door.received.find("\x1b[2J", relist), std::string::npos);
  EXPECT_EQ(door.received.find("User Name", relist), std::string::npos);
  rows.pop_back();
  EXPECT_EQ(Difference(false, door.received, Screen(rows, e2e::EndPrompt(false))), "");
  EXPECT_EQ(door.received.find("Line to send message to:"), std::string::npos);
  EXPECT_EQ(e2e::LogTexts(bbs.RaFile("RA2.LOG"), "RA02"), std::vector<std::string>{"Brindlecourt: Updating Screen"});

  door.Send("r");
  ASSERT_TRUE(door.ReadNext("] - Relist users online"));
  EXPECT_EQ(e2e::LogTexts(bbs.RaFile("RA2.LOG"), "RA02"),
            (std::vector<std::string>{"Brindlecourt: Updating Screen", "Brindlecourt: Updating Screen"}));
  EXPECT_EQ(Difference(false, door.received, Screen(rows, e2e::EndPrompt(false))), "");

  door.Send("\r");
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(bbs.RaFile("userdoes.2"), "<missing>");
}

TEST(ListScreen, ARelistOfAnUnreadableUserOnFileEndsTheVisitWithTheSysopsMessage) {
  struct Case {
    long size;  // USERON.BBS is cut to this size at the end prompt; -1 removes it
    std::string message;
    int rows_listed_again;
  };
  const std::vector<Case> cases = {
      {-1, "Error reading USERON.BBS!", 0},
      {0, "Error reading USERON.BBS", 0},
      {2 * 214 + 100, "Error reading USERON.BBS", 2},  // a short last record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    BbsRun bbs(Bbs(12, "ansi"));
    DoorSession door(bbs, {});
    ASSERT_TRUE(door.ReadNext("] - Relist users online"));
    std::string path = bbs.ra + "/USERON.BBS";
    if (c.size < 0) std::filesystem::remove(path);
    else std::filesystem::resize_file(path, static_cast<uintmax_t>(c.size));
    size_t relist = door.received.size();
    door.Send("R");
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.Stderr(), c.message + "\n");
    EXPECT_EQ(bbs.RaFile("userdoes.2"), "<missing>");
    // The rows read before the fault were listed; the caller sees no message.
    std::string after = door.received.substr(relist);
    for (int i = 0; i < 12; ++i) {
      const std::string& name = TwelveOnline()[static_cast<size_t>(i)].row.text.substr(0, 9);
      EXPECT_EQ(after.find(name) != std::string::npos, i < c.rows_listed_again) << name;
    }
    EXPECT_EQ(after.find("Error"), std::string::npos);
  }
}

TEST(ListScreen, TheBbsEndsAWaitingVisitWithASignal) {
  // SIGHUP is the line dropping; SIGTERM ends the visit in order without a word, and so does
  // the Ctrl+C of a BBS running in the foreground of a terminal.
  for (auto [signal, message] : {std::pair{SIGHUP, "Carrier lost, returning to board...\n"}, std::pair{SIGTERM, ""},
                                 std::pair{SIGINT, ""}}) {
    SCOPED_TRACE(signal);
    BbsRun bbs(Bbs(12, "ansi"));
    std::string path = bbs.line + "/EXITINFO.BBS";
    std::string before = test_support::ReadFile(path);
    DoorSession door(bbs, {"/MSG"});
    ASSERT_TRUE(door.ReadNext("] - Relist users online"));
    test_support::WriteFile(path, std::string(before.size(), '\0'));
    door.Signal(signal);
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.Stderr(), message);
    EXPECT_EQ(e2e::RecordDifference(before, test_support::ReadFile(path)), "");
    EXPECT_EQ(bbs.RaFile("userdoes.2"), "<missing>");
  }
}

TEST(ListScreen, AFileSizeLimitSignalDoesNotEndTheVisit) {
  BbsRun bbs(Bbs(12, "ansi"));
  DoorSession door(bbs, {"/MSG"});
  ASSERT_TRUE(door.ReadNext("] - Relist users online"));
  door.Signal(SIGXFSZ);
  door.Send("R");
  EXPECT_TRUE(door.ReadNext("] - Relist users online")) << "the door did not list again";
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(), 1);
}

TEST(ListScreen, EscOrACursorKeyAtAPagePromptEndsTheVisit) {
  // An ANSI cursor key starts with ESC, which is what the prompt acts on.
  for (std::string key : {"\x1b", "\x1b[B"}) {
    SCOPED_TRACE(key.size() == 1 ? "ESC" : "cursor down");
    BbsRun bbs(Bbs(13, "ansi"));
    std::string path = bbs.line + "/EXITINFO.BBS";
    std::string before = test_support::ReadFile(path);
    e2e::Backdate(path);
    DoorSession door(bbs, {});
    ASSERT_TRUE(door.ReadNext("] - Continue list, "));
    ASSERT_TRUE(door.ReadNext("] - Exit"));
    // M is no choice without /MSG: the key after it is the one acted on.
    door.Send("M" + key);
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.received.find(kThirteenth.row.text.substr(0, 10)), std::string::npos);
    EXPECT_TRUE(e2e::WrittenSinceBackdate(path));
    EXPECT_EQ(e2e::RecordDifference(before, test_support::ReadFile(path)), "");
    EXPECT_EQ(bbs.RaFile("userdoes.2"), "<missing>");
  }
}

TEST(ListScreen, CarrierLostWhileTheDoorWaitsEndsInOrder) {
  struct Case {
    const char* where;
    std::vector<std::string> params;
    int online;
    // What the caller has typed and what the door sent, in turn, before the caller hangs up.
    std::vector<std::pair<std::string, std::string>> steps;
  };
  const std::vector<Case> cases = {
      {"end prompt", {}, 12, {{"", "] - Relist users online"}}},
      {"page prompt", {}, 13, {{"", "] - Continue list, "}, {"", "] - Exit"}}},
      {"line entry", {"/MSG"}, 12, {{"", "] - Send an online Message"}, {"m", "Line to send message to:"}}},
      {"message text",
       {"/MSG"},
       12,
       {{"", "] - Send an online Message"}, {"M", "Line to send message to:"}, {"1\r", "\""}, {"", "\""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    BbsRun bbs(Bbs(c.online, "ansi"));
    std::string path = bbs.line + "/EXITINFO.BBS";
    std::string before = test_support::ReadFile(path);
    DoorSession door(bbs, c.params);
    for (const auto& [keys, text] : c.steps) {
      door.Send(keys);
      ASSERT_TRUE(door.ReadNext(text)) << text;
    }
    EXPECT_EQ(bbs.RaFile("userdoes.2"), "Checking WhoIsOnline with Brindlecourt v2.3\r\n");
    // The record on disk is spoilt while the door holds it: only a write-back restores it.
    test_support::WriteFile(path, std::string(before.size(), '\0'));
    door.HangUp();
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.Stderr(), "Carrier lost, returning to board...\n");
    EXPECT_EQ(e2e::RecordDifference(before, test_support::ReadFile(path)), "");
    EXPECT_EQ(bbs.RaFile("userdoes.2"), "<missing>");
    EXPECT_EQ(bbs.RaFile("NODE1.RA"), "<missing>");
    EXPECT_EQ(bbs.RaFile("RA2.LOG"), "<missing>");
  }
}

}  // namespace
