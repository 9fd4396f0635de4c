// The log's file name from the sysop's template, fed by the fuzzer: any template, any
// caller's name (which callers choose), any sysop name and CONFIG.RA text.
//
// Input: a flags byte (bit 0 remote, 1 AVATAR), the line number, the caller's name, the
// sysop's name and the CONFIG.RA text, each a length byte and its bytes; the rest is the
// template.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/drop_files.h"
#include "door/system_log.h"
#include "fuzz/fuzz_support.h"
#include "platform/record_bytes.h"

namespace {

std::string Field(fuzz::FuzzInput& in) { return std::string(in.Bytes(in.Byte())); }

// The path components of a name, split at both separators.
bool HasParentComponent(std::string_view name) {
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (name.substr(start, i - start) == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  door::Session = door::SessionInfo{};
  door::Session.RemoteActive = (flags & 1) != 0;
  door::Session.AvatarMode = (flags & 2) != 0;
  door::Session.LineNumber = in.Byte();
  door::Session.Baud = door::Session.RemoteActive ? 9600 : 0;
  door::Session.TimeLeft = 42;
  door::Session.UserName = Field(in);
  door::Session.SysopName = Field(in);
  const std::string log_text = Field(in);
  door::Config = door::ConfigRecord{};
  platform::PutText(door::Config.bytes, door::config::kLogText, door::kTextToEnd, log_text);
  const std::string_view log_template = in.Rest();
  const std::string name = door::ExpandLogName(log_template);

  // What the sysop configured may place the file; the caller's name never may. The same
  // template with a name of no separators or dots has the separators in the same places,
  // and with no dot of the sysop's anywhere, no ".." component either.
  std::string plain_name = door::Session.UserName;
  for (char& c : plain_name) c = c == '\\' || c == '/' || c == '.' ? '_' : c;
  door::Session.UserName = plain_name;
  const std::string plain = door::ExpandLogName(log_template);
  FUZZ_CHECK(plain.size() == name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    FUZZ_CHECK((name[i] == '\\' || name[i] == '/') == (plain[i] == '\\' || plain[i] == '/'));
  }
  const std::string stored_text = platform::GetText(door::Config.bytes, door::config::kLogText, door::kTextToEnd);
  const std::string sysops = std::string(log_template) + door::Session.SysopName + stored_text;
  if (sysops.find('.') == std::string::npos) FUZZ_CHECK(!HasParentComponent(name));
  // A NUL would cut the name short where the file is opened.
  if (sysops.find('\0') == std::string::npos) FUZZ_CHECK(name.find('\0') == std::string::npos);
  // A template without codes is the name as it stands.
  if (log_template.find_first_of("@*") == std::string_view::npos) FUZZ_CHECK(name == log_template);
  return 0;
}
