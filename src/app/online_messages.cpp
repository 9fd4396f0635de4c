#include "app/online_messages.h"

#include <charconv>
#include <string>

#include "app/command_line.h"
#include "app/fatal_error.h"
#include "app/user_on.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "door/system_log.h"
#include "platform/dos_error.h"
#include "platform/fossil_driver.h"
#include "platform/number_text.h"
#include "platform/pc_codes.h"
#include "platform/terminal_view.h"
#include "platform/text_file.h"
#include "term/dual_output.h"
#include "term/line_input.h"

namespace app {
namespace {

const std::string kRule(78, '\xC4');
using platform::colour::kWhite, platform::colour::kYellow;
constexpr int kPromptRow = 23;
// The dialogue's own tick delay is no wait at all; a refusal stays for about a second and a
// half (27 ticks) so that the caller can read it before the prompt comes back.
constexpr int32_t kRefusalPause = 27 * 70;

std::string MessageBlock(std::string_view text) {
  const door::SessionInfo& s = door::Session;
  std::string block = "\r\n";
  // The other line's BBS shows the block with its own codes and its user's emulation: the
  // sender's name and text cannot bring either.
  block += "\x0b[497 " + term::HarmlessForAnyReader(s.UserName) + " \x0b[496 " + platform::NumberText(s.LineNumber) + ":\r\n";
  block += kRule + "\r\n";
  block += term::HarmlessForAnyReader(text) + "\r\n";
  block += kRule + "\r\n";
  block += "This message was sent by Brindlecourt v2.3\r\n";
  block += "\r\n";
  block += "\x0b[258\x01\r\n";
  return block;
}

bool MayBeDisturbed(const UserOnRecord& record) {
  return Options.OptDist || !platform::TestBit(user_on::kNoDisturbBit, UserOnAttribute(record));
}

// The entry as a signed decimal number; anything that is not one counts as 0.
int32_t EntryNumber(const std::string& entry) {
  int32_t value = 0;
  auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
  return error == std::errc() && end == entry.data() + entry.size() ? value : 0;
}

void ShowAtPrompt(uint8_t colour, std::string_view text) {
  term::DoorGotoXY(1, kPromptRow);
  term::DoorClrEol();
  term::SetFore(colour);
  term::DoorWrite(text);
}

void Refuse(const std::string& text) {
  ShowAtPrompt(kYellow, text);
  // Nothing is drawn or sent during the pause: the refusal goes to both screens first.
  platform::terminal_view::DrawNow();
  platform::Fossil().PushOutput();
  door::TickDelay(kRefusalPause);
}

// Why the line cannot be sent a message, or empty when it can.
std::string Refusal(int32_t n) {
  const std::string nobody = "Nobody is currently Online in line " + platform::NumberText(n) + " !";
  if (n < 1 || n > 255) return nobody;
  if (n == door::Session.LineNumber) return "Send a message to yourself? ;-)";
  if (!Options.OptDist && NoDisturbLines[static_cast<size_t>(n)]) {
    return "Cant send message to user on line " + platform::NumberText(n) + ", Sorry...";
  }
  if (OnlineLines[static_cast<size_t>(n)]) return {};
  return nobody;
}

void TakeMessage(int32_t n) {
  ShowAtPrompt(kWhite, "\"");
  term::DoorGotoXY(80, kPromptRow);
  term::DoorWrite("\"");
  term::DoorGotoXY(2, kPromptRow);
  term::SetFore(kYellow);
  std::string text;
  term::InputLine(text, 78, false, false, false);
  term::DoorGotoXY(1, kPromptRow);
  term::DoorClrEol();
  WriteNodeMessage(n, text);
  door::WriteLog("Brindlecourt: Online message to Line " + platform::NumberText(n) + "(" + text + ")");
}

}  // namespace

void WriteNodeMessage(int line, std::string_view text) {
  std::string path = door::RaPath("\\NODE" + platform::NumberText(line) + ".RA");
  if (int error = platform::AppendTextEntry(path, MessageBlock(text))) platform::StopOnDosError(error, path);
}

void SendNotices(std::string_view notice) {
  if (!OpenUserOn()) FatalError("Error reading USERON.BBS");
  do {
    if (!ReadUserOnRecord()) FatalError("Error reading USERON.BBS");
    if (CountsAsOnline(UserOn) && MayBeDisturbed(UserOn) && !IsOwnRecord(UserOn)) {
      WriteNodeMessage(UserOnLine(UserOn), notice);
    }
  } while (!UserOnAtEnd());
  CloseUserOn();
}

void SendOnlineMessage() {
  ShowAtPrompt(kWhite, "Line to send message to:");
  term::SetFore(kYellow);
  std::string entry;
  term::InputLine(entry, 3, false, false, true);
  int32_t n = EntryNumber(entry);
  std::string refusal = Refusal(n);
  if (!refusal.empty()) {
    Refuse(refusal);
    return;
  }
  TakeMessage(n);
}

}  // namespace app
