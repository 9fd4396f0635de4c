// Online messages sent from the list's prompts: the dialogue on line 23, the refusals, the
// blocks appended to NODE<n>.RA and the log lines.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "e2e/door_run.h"
#include "e2e/who_online.h"
#include "support/caller_screen.h"

namespace {

using e2e::BbsRun;
using e2e::DoorSession;

const std::string kHead = std::string(e2e::kBbsHead) + "caller ansi\n";

// The caller's own record is hidden, so line 2 is not in the list.
const std::string kLines = R"(
online line 1 name "Ada Brook" baud 2400 status 0
online line 2 name "Jonas Reed" baud 9600 status 3 hidden
online line 3 name "Cora Dunmere" baud 2400 status 2 dnd
online line 4 name "Hal Osric" baud 2400 status 0 hidden
online line 5 name "Rhea Vance" baud 0 status 0
online line 6 name "Wren Cobble" baud 2400 status 1
)";

const std::string kEndPromptWithMessage = "] - Send an online Message";

void AtEndPrompt(DoorSession& door) {
  ASSERT_TRUE(door.ReadNext("] - Relist users online"));
  ASSERT_TRUE(door.ReadNext(kEndPromptWithMessage));
}

// M, the line, the text: one message from the prompt the door waits at.
void SendMessage(DoorSession& door, const std::string& line, const std::string& text) {
  door.Send("M");
  ASSERT_TRUE(door.ReadNext("Line to send message to:"));
  door.Send(line + "\r");
  ASSERT_TRUE(door.ReadNext("\""));
  ASSERT_TRUE(door.ReadNext("\""));
  door.Send(text + "\r");
}

// The caller's screen after the bytes received so far.
std::unique_ptr<test_support::CallerScreen> Screen(std::string_view received) {
  auto screen = std::make_unique<test_support::CallerScreen>();
  screen->Feed(received);
  return screen;
}

// Reads until the caller's screen shows `text` (code page 437) on row y, blanks after it.
bool ShowsOnRow(DoorSession& door, int y, const std::string& text) {
  const std::string want = e2e::Utf8(text + std::string(80 - text.size(), ' '));
  for (int attempt = 0; attempt < 250; ++attempt) {
    if (Screen(door.received)->RowText(y) == want) return true;
    door.ReadUntil(std::string(1, '\0') + "<never>", 20);
  }
  return false;
}

TEST(OnlineMessage, FromTheEndPromptAppendsABlockLogsItAndRelists) {
  // Old contents of the files: an end-of-file mark at the end, one far back (kept), and two
  // among the last 128 bytes (cut at the first).
  const std::string old_far_back = "Seen\r\n\x1A" + std::string(200, '=') + "\r\n";
  BbsRun bbs(kHead + kLines + R"(
node 3 "Seen before\r\n\x1A"
node 4 ")" + "Seen\\r\\n\\x1A" + std::string(200, '=') + R"(\r\n"
node 6 "Kept\x1AGone\x1A"
)");
  DoorSession door(bbs, {"/MSG", "/DIST", "/HID"});
  AtEndPrompt(door);
  {
    auto screen = Screen(door.received);
    EXPECT_EQ(e2e::RowDifference(*screen, 23, e2e::EndPrompt(true)), "");
  }

  // The dialogue as the caller sees it: the question in white, the entry in yellow; then the
  // text between two white quotes at columns 1 and 80.
  // Line 3 is do-not-disturb, which /DIST lets through.
  door.Send("M");
  ASSERT_TRUE(door.ReadNext("Line to send message to:"));
  door.Send("3");
  ASSERT_TRUE(ShowsOnRow(door, 23, "Line to send message to:3"));
  {
    auto screen = Screen(door.received);
    EXPECT_EQ(screen->Cell(1, 23).foreground, 15);
    EXPECT_EQ(screen->Cell(25, 23).foreground, 14);
  }
  door.Send("\r");
  ASSERT_TRUE(door.ReadNext("\""));
  ASSERT_TRUE(door.ReadNext("\""));
  door.Send("Hello");
  ASSERT_TRUE(door.ReadNext("Hello"));
  {
    auto screen = Screen(door.received);
    EXPECT_EQ(screen->RowText(23), e2e::Utf8("\"Hello" + std::string(73, ' ') + "\""));
    EXPECT_EQ(screen->Cell(1, 23).foreground, 15);
    EXPECT_EQ(screen->Cell(2, 23).foreground, 14);
    EXPECT_EQ(screen->Cell(80, 23).foreground, 15);
    EXPECT_EQ(screen->CursorX(), 7);
    EXPECT_EQ(screen->CursorY(), 23);
  }
  door.Send("\r");
  AtEndPrompt(door);
  EXPECT_EQ(bbs.RaFile("NODE3.RA"), "Seen before\r\n" + e2e::Block("Jonas Reed", 2, "Hello"));

  // A hidden user (with /HID), a local login, an empty text, a text of the full 78 characters.
  const std::string longest(78, 'x');
  SendMessage(door, "4", "Psst");
  AtEndPrompt(door);
  SendMessage(door, "5", "");
  AtEndPrompt(door);
  SendMessage(door, "6", "First");
  AtEndPrompt(door);
  SendMessage(door, "6", longest + "beyond");
  AtEndPrompt(door);
  door.Send("\r");
  EXPECT_EQ(door.Wait(), 1);

  EXPECT_EQ(e2e::NodeFiles(bbs.ra), (std::map<std::string, std::string>{
                                        {"NODE3.RA", "Seen before\r\n" + e2e::Block("Jonas Reed", 2, "Hello")},
                                        {"NODE4.RA", old_far_back + e2e::Block("Jonas Reed", 2, "Psst")},
                                        {"NODE5.RA", e2e::Block("Jonas Reed", 2, "")},
                                        // Two messages before the BBS shows them: two blocks.
                                        {"NODE6.RA", "Kept" + e2e::Block("Jonas Reed", 2, "First") +
                                                         e2e::Block("Jonas Reed", 2, longest)},
                                    }));
  EXPECT_EQ(e2e::LogTexts(bbs.RaFile("RA2.LOG"), "RA02"), (std::vector<std::string>{
                                                              "Brindlecourt: Online message to Line 3(Hello)",
                                                              "Brindlecourt: Updating Screen",
                                                              "Brindlecourt: Online message to Line 4(Psst)",
                                                              "Brindlecourt: Updating Screen",
                                                              "Brindlecourt: Online message to Line 5()",
                                                              "Brindlecourt: Updating Screen",
                                                              "Brindlecourt: Online message to Line 6(First)",
                                                              "Brindlecourt: Updating Screen",
                                                              "Brindlecourt: Online message to Line 6(" + longest + ")",
                                                              "Brindlecourt: Updating Screen",
                                                          }));
}

TEST(OnlineMessage, APagePromptKnowsOnlyTheLinesListedSoFar) {
  // Fourteen users: the first page prompt comes once the thirteenth record has been read.
  std::string description = kHead;
  for (int line = 1; line <= 14; ++line) {
    std::string name = line == 2 ? "Jonas Reed" : "User " + std::to_string(line);
    description += "online line " + std::to_string(line) + " name \"" + name + "\" baud 2400 status 0\n";
  }
  BbsRun bbs(description);
  DoorSession door(bbs, {"/MSG"});
  ASSERT_TRUE(door.ReadNext("] - Continue list, "));
  ASSERT_TRUE(door.ReadNext("] - Exit"));
  {
    auto screen = Screen(door.received);
    EXPECT_EQ(e2e::RowDifference(*screen, 23, e2e::PagePrompt(true)), "");
  }
  door.Send("M");
  ASSERT_TRUE(door.ReadNext("Line to send message to:"));
  door.Send("14\r");
  ASSERT_TRUE(door.ReadNext("Nobody is currently Online in line 14 !"));
  // The refusal is followed by the next page, which the end prompt follows.
  AtEndPrompt(door);
  EXPECT_EQ(bbs.RaFile("NODE14.RA"), "<missing>");
  EXPECT_EQ(bbs.RaFile("RA2.LOG"), "<missing>");

  // From the end prompt the whole list is known; the relist after it stops at a page prompt
  // again, where line 13 is known.
  SendMessage(door, "14", "Late");
  ASSERT_TRUE(door.ReadNext("] - Continue list, "));
  ASSERT_TRUE(door.ReadNext("] - Exit"));
  SendMessage(door, "13", "Early");
  AtEndPrompt(door);
  {
    // The message from the page prompt is followed by the rest of the list, from line 9.
    auto screen = Screen(door.received);
    EXPECT_EQ(e2e::RowDifference(*screen, 9, e2e::ListRow("User 13", "Browsing (In a menu)", 13)), "");
    EXPECT_EQ(e2e::RowDifference(*screen, 10, e2e::ListRow("User 14", "Browsing (In a menu)", 14)), "");
    EXPECT_EQ(e2e::RowDifference(*screen, 11, e2e::BlankRow()), "");
  }
  door.Send("\r");
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(bbs.RaFile("NODE14.RA"), e2e::Block("Jonas Reed", 2, "Late"));
  EXPECT_EQ(bbs.RaFile("NODE13.RA"), e2e::Block("Jonas Reed", 2, "Early"));
  EXPECT_EQ(e2e::LogTexts(bbs.RaFile("RA2.LOG"), "RA02"), (std::vector<std::string>{
                                                              "Brindlecourt: Online message to Line 14(Late)",
                                                              "Brindlecourt: Updating Screen",
                                                              "Brindlecourt: Online message to Line 13(Early)",
                                                          }));
}

TEST(OnlineMessage, RefusalsShowOnLine23AndSendNothing) {
  struct Case {
    std::vector<std::string> params;
    std::string typed;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {{"/MSG"}, "", "Nobody is currently Online in line 0 !"},
      {{"/MSG"}, "256", "Nobody is currently Online in line 256 !"},
      {{"/MSG"}, "1234", "Nobody is currently Online in line 123 !"},  // three digits at most
      {{"/MSG"}, "2", "Send a message to yourself? ;-)"},              // not in the list
      {{"/MSG", "/HID"}, "2", "Send a message to yourself? ;-)"},      // in the list
      {{"/MSG"}, "3", "Cant send message to user on line 3, Sorry..."},
      {{"/MSG"}, "4", "Nobody is currently Online in line 4 !"},  // hidden, no /HID
      {{"/MSG", "/NOLOCAL"}, "5", "Nobody is currently Online in line 5 !"},
      {{"/MSG"}, "7", "Nobody is currently Online in line 7 !"},
      {{"/MSG"}, "x-3", "Cant send message to user on line 3, Sorry..."},  // digits only: the entry is 3
  };
  // The refusal stays readable for a moment: the sessions run side by side.
  std::vector<std::unique_ptr<BbsRun>> bbs;
  std::vector<std::unique_ptr<DoorSession>> doors;
  for (const Case& c : cases) {
    bbs.push_back(std::make_unique<BbsRun>(kHead + kLines));
    doors.push_back(std::make_unique<DoorSession>(*bbs.back(), c.params));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    DoorSession& door = *doors[i];
    AtEndPrompt(door);
    door.Send("m");
    ASSERT_TRUE(door.ReadNext("Line to send message to:"));
    door.Send(cases[i].typed + "\r");
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.refusal + " for \"" + c.typed + "\"");
    DoorSession& door = *doors[i];
    ASSERT_TRUE(door.ReadNext(c.refusal));
    // The screen as it stands while the refusal is shown, before the list is drawn again.
    auto screen = Screen(std::string_view(door.received).substr(0, door.received.find(c.refusal) + c.refusal.size()));
    EXPECT_EQ(screen->RowText(23), e2e::Utf8(c.refusal + std::string(80 - c.refusal.size(), ' ')));
    EXPECT_EQ(screen->Cell(1, 23).foreground, 14);
    EXPECT_EQ(screen->Cell(static_cast<int>(c.refusal.size()), 23).foreground, 14);
    // Back to the list, which is drawn again.
    AtEndPrompt(door);
    door.Send("\r");
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(e2e::NodeFiles(bbs[i]->ra), (std::map<std::string, std::string>{}));
    EXPECT_EQ(e2e::LogTexts(bbs[i]->RaFile("RA2.LOG"), "RA02"),
              std::vector<std::string>{"Brindlecourt: Updating Screen"});
  }
}

}  // namespace

namespace {

// A refusal goes out when it is shown: the pause after it is the caller's to read it in,
// from either prompt. Had it waited in the driver, the rest would come in the same burst.
TEST(OnlineMessage, ARefusalArrivesBeforeItsPause) {
  std::string description = kHead;
  for (int line = 1; line <= 14; ++line) {
    std::string name = line == 2 ? "Jonas Reed" : "User " + std::to_string(line);
    description += "online line " + std::to_string(line) + " name \"" + name + "\" baud 2400 status 0" +
                   (line == 3 ? " dnd\n" : "\n");
  }
  BbsRun bbs(description);
  DoorSession door(bbs, {"/MSG"});
  struct Step {
    const char* prompt;
    std::string typed, refusal;
  };
  const Step steps[] = {
      {"] - Exit", "99", "Nobody is currently Online in line 99 !"},
      {kEndPromptWithMessage.c_str(), "3", "Cant send message to user on line 3, Sorry..."},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.refusal);
    ASSERT_TRUE(door.ReadNext(step.prompt));
    door.Send("M");
    ASSERT_TRUE(door.ReadNext("Line to send message to:"));
    door.Send(step.typed + "\r");
    ASSERT_TRUE(door.ReadNext(step.refusal));
    const size_t end = door.received.find(step.refusal) + step.refusal.size();
    // Most of the pause of about a second and a half passes with nothing more.
    EXPECT_FALSE(door.ReadUntil(std::string(1, '\0') + "<never>", 800));
    EXPECT_EQ(door.received.size(), end) << "sent with the refusal: " << door.received.substr(end, 40);
  }
  // After the refusal at the end prompt the list is drawn again, and stops at its page prompt.
  ASSERT_TRUE(door.ReadNext("] - Exit"));
  door.Send("\x1b");
  EXPECT_EQ(door.Wait(), 1);
}

}  // namespace

namespace {

// The Backspace key of most terminals sends DEL: it erases, in the line number and in the
// text, and the message keeps none of it.
TEST(OnlineMessage, DelFromTheCallerErasesAsBackspaceDoes) {
  BbsRun bbs(kHead + kLines);
  DoorSession door(bbs, {"/MSG"});
  AtEndPrompt(door);
  door.Send("M");
  ASSERT_TRUE(door.ReadNext("Line to send message to:"));
  door.Send("7\x7f" "6\r");
  ASSERT_TRUE(door.ReadNext("\""));
  ASSERT_TRUE(door.ReadNext("\""));
  door.Send("Helo\x7flo, Wren\x7f\x7f\x7f\x7f\x08\x7f!");
  ASSERT_TRUE(ShowsOnRow(door, 23, "\"Hello!" + std::string(72, ' ') + "\""));
  door.Send("\r");
  AtEndPrompt(door);
  door.Send("\r");
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(bbs.RaFile("NODE6.RA"), e2e::Block("Jonas Reed", 2, "Hello!"));
  EXPECT_EQ(bbs.RaFile("NODE7.RA"), "<missing>");
  EXPECT_EQ(door.received.find('\x7f'), std::string::npos);
}

}  // namespace
