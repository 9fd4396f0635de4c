#include "term/status_line.h"

#include <gtest/gtest.h>

#include "door/desqview.h"
#include "door/drop_files.h"
#include "platform/local_console.h"
#include "platform/record_bytes.h"
#include "support/fake_fossil.h"

namespace {

std::string Row(int y) {
  std::string row;
  for (int x = 1; x <= 80; ++x) row += static_cast<char>(platform::Screen().CellAt(x, y).character);
  return row;
}

std::string Centred(const std::string& text) {
  std::string row = std::string((80 - text.size()) / 2, ' ') + text;
  return row + std::string(80 - row.size(), ' ');
}

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetScreen();
    platform::Screen().SetWindow(1, 1, 80, 24);
    door::Session = door::SessionInfo{};
    door::Session.UserName = "Ann Smith";
    door::Session.City = "Leeds";
    door::Session.TimeLeft = 45;
    door::Session.RemoteActive = true;
    door::ExitInfo = door::ExitInfoRecord{};
    door::DesqviewPresent = false;
  }
  void Show(uint8_t page) {
    term::StatusPage = page;
    term::DrawStatusLine();
  }
  test_support::FakeFossil fossil;
};

TEST_F(StatusLineTest, CallerPageFromColumnOneBlackOnGrey) {
  Show(1);
  std::string text = "Ann Smith From Leeds; Timeleft: 45";
  EXPECT_EQ(text.size(), 34u);
  EXPECT_EQ(Row(25), text + std::string(80 - text.size(), ' '));
  for (int x : {1, 34, 35, 80}) EXPECT_EQ(platform::Screen().CellAt(x, 25).attribute, 0x70) << x;
}

TEST_F(StatusLineTest, CentredPages) {
  Show(3);
  EXPECT_EQ(Row(25), Centred("Alt+H(Hangup);Alt+C(Chat);Alt+X(Quit);Alt+J(Dosshell);Up/Down - Inc/Dec Time"));
  Show(4);
  EXPECT_EQ(Row(25), Centred("ALT+L(Lockout);Alt+S(Set user Security);Alt+D(Display File)"));
  Show(5);
  EXPECT_EQ(Row(25), Centred("Desqview support mode is Off"));
  door::DesqviewPresent = true;
  door::DesqviewMajor = 2;
  door::DesqviewMinor = 60;
  Show(5);
  EXPECT_EQ(Row(25), Centred("Desqview support mode is On, Running under Desqview v2.60"));
  door::DesqviewMinor = 1;
  Show(5);
  EXPECT_EQ(Row(25), Centred("Desqview support mode is On, Running under Desqview v2.1"));
  Show(6);
  EXPECT_EQ(Row(25), Centred("Chat Reason: User didnt request a Chat"));
  platform::PutByte(door::ExitInfo.bytes, door::exit_info::kChatRequest, 1);
  platform::PutText(door::ExitInfo.bytes, door::exit_info::kChatReason, 180, "Need help with uploads");
  Show(6);
  EXPECT_EQ(Row(25), Centred("Chat Reason: Need help with uploads"));
  Show(2);
  std::string credit = term::StatusPageText(2).text;
  EXPECT_FALSE(credit.empty());
  EXPECT_LE(credit.size(), 80u);
  EXPECT_EQ(Row(25), Centred(credit));
}

TEST_F(StatusLineTest, ATextLongerThanTheRowIsNotWrittenWhenCentred) {
  platform::PutByte(door::ExitInfo.bytes, door::exit_info::kChatRequest, 1);
  platform::PutText(door::ExitInfo.bytes, door::exit_info::kChatReason, 180, std::string(70, 'r'));
  Show(6);
  EXPECT_EQ(Row(25), std::string(80, ' '));
}

TEST_F(StatusLineTest, TheLongestCallerPageKeepsTheTimeLeftAndNeverScrolls) {
  platform::Screen().GotoXY(1, 24);
  platform::Screen().Write("bottom row of the door");
  door::Session.UserName = std::string(35, 'N');
  door::Session.City = std::string(25, 'C');
  door::Session.TimeLeft = 12345;
  Show(1);
  std::string row = Row(25);
  EXPECT_EQ(row.substr(0, 41), std::string(35, 'N') + " From ");
  EXPECT_EQ(row.substr(80 - 17), "; Timeleft: 12345");
  EXPECT_EQ(Row(24).substr(0, 22), "bottom row of the door");
  EXPECT_EQ(Row(23), std::string(80, ' '));
}

TEST_F(StatusLineTest, CursorAttributeAndWindowAreKeptAndNothingReachesTheCaller) {
  platform::TextScreen& screen = platform::Screen();
  screen.GotoXY(17, 9);
  screen.SetAttribute(0x1E);
  for (uint8_t page = 1; page <= 6; ++page) Show(page);
  EXPECT_EQ(screen.WhereX(), 17);
  EXPECT_EQ(screen.WhereY(), 9);
  EXPECT_EQ(screen.Attribute(), 0x1E);
  EXPECT_EQ(screen.GetWindow().top, 1);
  EXPECT_EQ(screen.GetWindow().bottom, 24);
  EXPECT_TRUE(fossil.calls.empty());
}

}  // namespace
