/*
 * Reads USERON.BBS one record at a time into the shared buffer UserOn and decides which records
 * count and what status they show. A pass opens the file, alternates reading with the end test,
 * then closes it; failures to open or read come back as false for the caller to handle. The line
 * tables are filled separately, through EnterLine, and outlive the pass.
 */
#include "app/user_on.h"

#include "app/command_line.h"
#include "door/drop_files.h"
#include "platform/dos_error.h"
#include "platform/number_text.h"
#include "platform/record_bytes.h"
#include "platform/record_file.h"
#include "platform/text_file.h"

namespace app {

UserOnRecord UserOn;
std::array<bool, 256> OnlineLines{};
std::array<bool, 256> NoDisturbLines{};

namespace {

platform::RecordFile user_on_file;

// Status texts by Status 0-8; 9-254 never count as online, 255 shows the description.
constexpr std::array<const char*, 9> kStatusTexts = {
    "Browsing (In a menu)",       "Uploading/Downloading",   "Reading/Posting Messages",
    "In a door/extranal Utility", "Chatting with Sysop",     "Answering Questionnaire",
    "RTC",                        "New user Login",          "",
};
constexpr uint8_t kOwnText = 255;

}  // namespace

bool OpenUserOn() {
  return user_on_file.Open(door::RaPath("\\USERON.BBS"), kUserOnSize) == platform::kDosOk;
}

bool ReadUserOnRecord() { return user_on_file.Read(UserOn.bytes) == platform::kDosOk; }

bool UserOnAtEnd() {
  bool at_end = true;
  if (int error = user_on_file.AtEnd(at_end)) platform::StopOnDosError(error, user_on_file.DosPath());
  return at_end;
}

void CloseUserOn() {
  // Taken before Close, so the error can name the file whatever closing does to the stored path.
  std::string path = user_on_file.DosPath();
  if (int error = user_on_file.Close()) platform::StopOnDosError(error, path);
}

bool CountsAsOnline(const UserOnRecord& record) {
  uint8_t status = UserOnStatus(record);
  // The notices ask here as well as the list, so /HID widens both.
  if (platform::TestBit(user_on::kHiddenBit, UserOnAttribute(record)) && !Options.OptHid) return false;
  if (Options.OptNoLocal && UserOnBaud(record) == 0) return false;
  if (UserOnName(record).empty()) return false;
  // Leaves 0-8 and 255, the values StatusText has a text for; 8 counts as online although its text
  // is empty.
  if (status >= 9 && status <= 254) return false;
  // Lines are numbered from 1: a record for line 0 describes no line that could be listed,
  // sent a notice or a message.
  if (UserOnLine(record) == 0) return false;
  return true;
}

std::string StatusText(const UserOnRecord& record) {
  uint8_t status = UserOnStatus(record);
  std::string text;
  if (status < kStatusTexts.size()) text = kStatusTexts[status];
  else if (status == kOwnText) text = UserOnDescription(record);
  std::string activity;
  std::string path = door::RaPath("\\userdoes." + platform::NumberText(UserOnLine(record)));
  // A line that can be read replaces the status text whatever it holds; a failed read just keeps
  // the status text.
  if (platform::ReadFirstLine(path, activity) == platform::kDosOk) text = activity;
  return text;
}

void ClearLineTables() {
  OnlineLines.fill(false);
  NoDisturbLines.fill(false);
}

void EnterLine(const UserOnRecord& record) {
  uint8_t line = UserOnLine(record);
  if (line == 0) return;
  OnlineLines[line] = true;
  NoDisturbLines[line] = platform::TestBit(user_on::kNoDisturbBit, UserOnAttribute(record));
}

}  // namespace app
