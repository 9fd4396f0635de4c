#include "door/system_log.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "door/drop_files.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/local_console.h"
#include "platform/number_text.h"
#include "platform/pc_codes.h"
#include "platform/record_bytes.h"
#include "platform/record_file.h"
#include "platform/text_file.h"

namespace door {
namespace {

// A NUL would cut the file's name short wherever it came from.
std::string WithoutNul(std::string value) {
  for (char& c : value) {
    if (c == '\0') c = '_';
  }
  return value;
}

// The caller's name may name the file but never place it: separators and ".." are
// replaced. What the sysop configured (the sysop's name, the CONFIG.RA text) is the
// sysop's to place, as the template is.
std::string Confined(std::string value) {
  for (char& c : value) {
    if (c == '\\' || c == '/' || c == '\0') c = '_';
  }
  for (size_t dots = value.find(".."); dots != std::string::npos; dots = value.find("..", dots)) {
    value.replace(dots, 2, "__");
  }
  return value;
}

std::string FirstName(const std::string& name) {
  size_t space = name.find(' ');
  return space == std::string::npos ? name : name.substr(0, space);
}

std::string LastName(const std::string& name) {
  size_t space = name.find(' ');
  return space == std::string::npos ? name : name.substr(space + 1);
}

// What "@" followed by `code` stands for; nullopt for a character that is no code.
std::optional<std::string> AtCode(char code) {
  switch (platform::UpperAZ(code)) {
    case 'N': return Confined(Session.UserName);
    case 'F': return Confined(FirstName(Session.UserName));
    case 'L': return Confined(LastName(Session.UserName));
    case 'S': return WithoutNul(Session.SysopName);
    case 'B': return WithoutNul(platform::GetText(Config.bytes, config::kLogText, kTextToEnd));
    case '1': return platform::NumberText(Session.RemoteActive ? Session.ComPort + 1 : 0);
    case '2': return platform::NumberText(Session.Baud);
    case '3': return platform::NumberText(Session.TimeLeft);
    case '4': return platform::NumberText(Session.LineNumber);
    case '5': return std::string(Session.AvatarMode ? "3" : "1");
    default: return std::nullopt;
  }
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string LogLine(std::string_view text) {
  platform::Clock& clock = platform::TheClock();
  platform::TimeOfDay time = clock.Time();
  platform::CalendarDate date = clock.Date();
  std::string line = "> " + TwoDigits(date.day) + "-" + std::string(MonthNames[(date.month + 11) % 12]) + " " +
                     TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second) +
                     " RA" + TwoDigits(Session.LineNumber) + " ";
  line += text;
  line += "\r\n";
  return line;
}

}  // namespace

std::string ExpandLogName(std::string_view log_template) {
  std::string name;
  // Which characters came from the caller's name: ".." may also form across two codes, or
  // a code and the template's own dot, and the caller must not make it a component.
  std::vector<bool> callers;
  auto add = [&](const std::string& value, bool from_caller) {
    name += value;
    callers.resize(name.size(), from_caller);
  };
  char pending = 0;
  for (char c : log_template) {
    if (c == '@' || c == '*') {
      pending = c;
      continue;
    }
    if (pending == '*') {
      if (c == 'N' || c == 'n') add(platform::NumberText(Session.LineNumber), false);
    } else if (pending == '@') {
      std::optional<std::string> value = AtCode(c);
      char upper = platform::UpperAZ(c);
      add(value ? *value : std::string{'@', c}, value && (upper == 'N' || upper == 'F' || upper == 'L'));
    } else {
      add(std::string(1, c), false);
    }
    pending = 0;
  }
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '\\' && name[i] != '/') continue;
    if (i - start == 2 && name.compare(start, 2, "..") == 0) {
      for (size_t j = start; j < i; ++j) {
        if (callers[j]) name[j] = '_';
      }
    }
    start = i + 1;
  }
  return name;
}

void WriteLog(std::string_view text) {
  platform::SetRecordFileMode(platform::kModeReadWrite);
  std::string name = ExpandLogName(platform::GetText(Config.bytes, config::kLogTemplate, kTextToEnd));
  std::string line = LogLine(text);
  // With no name the line goes to standard output, which is the local screen.
  if (name.empty()) {
    platform::LocalWrite(line);
    return;
  }
  if (platform::AppendTextEntry(name, line) != platform::kDosOk) platform::SysopNotice("Error writing log!");
}

}  // namespace door
