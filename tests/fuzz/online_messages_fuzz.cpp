// The notice and message passes over an odd BBS directory, fed by the fuzzer: USERON.BBS
// of any length and content, NODE<n>.RA files already there (with or without their 1Ah
// end), the log-on notice sent to every line that may be disturbed, then a list pass and
// the message dialogue with what the caller types.
//
// Input: a flags byte (bit 0 /DIST, 1 /HID, 2 /NOLOCAL, 3 the caller's name is the
// second record's), the caller's line, USERON.BBS as a length word and its bytes, a count
// of NODE files and each as its line, a length byte and its bytes; the rest is what the
// caller types in the dialogue. When that runs out the sysop presses Enter.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/command_line.h"
#include "app/list_screen.h"
#include "app/online_messages.h"
#include "app/user_on.h"
#include "door/drop_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/keyboard.h"
#include "platform/pc_codes.h"
#include "platform/record_bytes.h"
#include "platform/way_out.h"
#include "support/fake_fossil.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

Files ReadRa(const std::string& ra) {
  Files files;
  for (const auto& entry : fs::directory_iterator(ra)) {
    files[entry.path().filename().string()] = fuzz::ReadWholeFile(entry.path().string());
  }
  return files;
}

// What an append keeps of a file: all up to the first 1Ah among its last 128 bytes.
std::string KeptPart(const std::string& content) {
  size_t from = content.size() > 128 ? content.size() - 128 : 0;
  size_t mark = content.find('\x1A', from);
  return mark == std::string::npos ? content : content.substr(0, mark);
}

// The line a message file is for: NODE<n>.RA in any case, n from 1 to 255; 0 for none.
int NodeLine(std::string name) {
  name = platform::UpperAZ(name);
  if (name.size() < 8 || name.compare(0, 4, "NODE") != 0 || name.compare(name.size() - 3, 3, ".RA") != 0) return 0;
  std::string digits = name.substr(4, name.size() - 7);
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  int line = std::stoi(digits);
  return line >= 1 && line <= 255 && std::to_string(line) == digits ? line : 0;
}

// Every message block went to a NODE file of a line that a record names, and what was in
// a file before is still there up to its end mark; nothing else in RA changed.
void CheckGrowth(const Files& before, const Files& after, const std::set<int>& named_lines) {
  for (const auto& [name, content] : before) {
    auto now = after.find(name);
    FUZZ_CHECK(now != after.end());
    if (now->second == content) continue;
    FUZZ_CHECK(NodeLine(name) != 0);
    FUZZ_CHECK(named_lines.count(NodeLine(name)) == 1);
    const std::string kept = KeptPart(content);
    FUZZ_CHECK(now->second.size() > kept.size() && now->second.compare(0, kept.size(), kept) == 0);
  }
  for (const auto& [name, content] : after) {
    if (before.count(name) != 0) continue;
    FUZZ_CHECK(NodeLine(name) != 0 && named_lines.count(NodeLine(name)) == 1);
    FUZZ_CHECK(!content.empty());
  }
}

class MessageVisit {
 public:
  explicit MessageVisit(fuzz::FuzzInput& in) : in_(in), multitasker_([this] { keys_.Type("\r"); }) {
    fuzz::StartMidVisit({true, true, false, false, true, 60, 10, 20}, clock_, keys_, multitasker_);
    for (char c : in_.Rest()) fossil_.incoming.push_back(static_cast<uint8_t>(c));
  }
  ~MessageVisit() { fuzz::EndMidVisit(); }

 private:
  fuzz::FuzzInput& in_;
  platform::FakeClock clock_;
  platform::FakeKeyboard keys_;
  fuzz::ScriptedMultitasker multitasker_;
  test_support::FakeFossil fossil_;
};

// A pass that ends the program ends it through the door's exit.
template <typename Pass>
void Run(Pass pass) {
  try {
    pass();
  } catch (const platform::ProgramEnd& end) {
    FUZZ_CHECK(end.ExitCode() == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpVisitTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  const uint8_t own_line = in.Byte();
  const std::string user_on(in.Bytes(in.Word() % 4096));
  const fuzz::ScratchBbs& bbs = fuzz::SetUpScratchBbs();
  fuzz::ClearScratchBbs();
  fuzz::InLineDirectory in_line;
  fuzz::WriteWholeFile(bbs.ra + "/USERON.BBS", user_on);
  for (uint8_t files = in.Byte() % 4; files > 0; --files) {
    const int line = in.Byte();
    const std::string content(in.Bytes(in.Byte()));
    fuzz::WriteWholeFile(bbs.ra + "/" + ((line & 1) ? "node" : "NODE") + std::to_string(line) + ".ra", content);
  }
  // The lines the file's records name (whole records only; a short last one is read as
  // nothing).
  std::set<int> named_lines;
  for (size_t at = 0; at + app::kUserOnSize <= user_on.size(); at += app::kUserOnSize) {
    named_lines.insert(static_cast<uint8_t>(user_on[at + app::user_on::kLine]));
  }

  auto visit = std::make_unique<MessageVisit>(in);
  door::Session.LineNumber = own_line;
  app::Options = app::CommandOptions{};
  app::Options.OptDist = (flags & 1) != 0;
  app::Options.OptHid = (flags & 2) != 0;
  app::Options.OptNoLocal = (flags & 4) != 0;
  app::Options.OptMsg = true;
  std::string own_name = "Ann Smith";
  if ((flags & 8) != 0 && user_on.size() >= 2 * app::kUserOnSize) {
    app::UserOnRecord second;
    std::copy_n(user_on.begin() + app::kUserOnSize, app::kUserOnSize, second.bytes.begin());
    own_name = app::UserOnName(second);
  }
  platform::PutText(door::ExitInfo.bytes, door::exit_info::kUserName, door::exit_info::kNameCapacity, own_name);
  door::Session.UserName = own_name;

  const Files before = ReadRa(bbs.ra);
  Run([] { app::SendNotices(app::kLogOnNotice); });
  const Files after_notices = ReadRa(bbs.ra);
  CheckGrowth(before, after_notices, named_lines);
  FUZZ_CHECK(after_notices.at("USERON.BBS") == user_on);

  Run([] {
    app::ListUsersOnline();
    app::SendOnlineMessage();
  });
  const Files after_message = ReadRa(bbs.ra);
  CheckGrowth(after_notices, after_message, named_lines);
  // At most one message, never to the caller's own line, and only to a line the pass
  // listed as online and open to messages.
  int changed = 0;
  for (const auto& [name, content] : after_message) {
    auto earlier = after_notices.find(name);
    if (earlier != after_notices.end() && earlier->second == content) continue;
    ++changed;
    const int line = NodeLine(name);
    FUZZ_CHECK(line != own_line);
    FUZZ_CHECK(app::OnlineLines[static_cast<size_t>(line)]);
    FUZZ_CHECK(app::Options.OptDist || !app::NoDisturbLines[static_cast<size_t>(line)]);
  }
  FUZZ_CHECK(changed <= 1);
  visit.reset();
  return 0;
}
