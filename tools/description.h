// The readable description of a BBS that `bbsfiles lay` turns into files: one item a line,
// `#` comments, quoted texts with \xHH escapes for any byte.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bbsfiles {

struct Caller {
  std::string name, handle, city, chat_reason;
  uint16_t baud = 0, time_left = 0, security = 0, minutes_used = 0, pages = 0;
  bool ansi = false, avatar = false, hidden = false, chat_request = false;
};

struct OnlineUser {
  std::string name, description;
  uint8_t line = 0;
  uint16_t baud = 0;
  uint8_t status = 0;
  uint8_t attribute = 0;  // the raw byte and the hidden and dnd bits together
};

struct Description {
  // CONFIG.RA texts are written only when given: each may run over the ones after it.
  std::optional<std::string> bbs_text, sysop, log_template;
  bool log_in_ra = false;  // the template is put after the RA directory's path
  int log_template_line = 0;
  uint8_t com_port = 0;
  Caller caller;
  std::vector<OnlineUser> online;      // USERON.BBS records in this order
  std::map<int, std::string> activity;  // line number -> first line of USERDOES.<n>
  std::map<int, std::string> nodes;     // line number -> raw content of NODE<n>.RA
};

// A fault in the description, with the number of the line it is on (counted from 1).
class DescriptionError : public std::runtime_error {
 public:
  DescriptionError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Parses the whole description; throws DescriptionError at the first fault.
Description ParseDescription(std::string_view text);

}  // namespace bbsfiles
