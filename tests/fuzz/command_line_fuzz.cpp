// The command line, fed by the fuzzer: any number of parameters of any bytes.
//
// Input: parameters separated by NUL bytes (a NUL cannot be in a real one), the first byte
// a mode: bit 0 makes the parameters start from the option names, so that most are near
// misses rather than noise.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "door/drop_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/local_console.h"
#include "platform/pc_codes.h"
#include "platform/program_params.h"
#include "platform/way_out.h"

namespace {

constexpr std::array<std::string_view, 7> kOptionNames = {"/NOLOCAL", "/HID", "/ON", "/OFF",
                                                          "/NOSHOW", "/MSG", "/DIST"};

class CountedNotices final : public platform::NoticeSink {
 public:
  void Line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

struct Outcome {
  bool ended = false;
  int exit_code = 0;
  app::CommandOptions options;
  std::vector<std::string> notices;
  bool operator==(const Outcome& o) const {
    const auto flags = [](const app::CommandOptions& c) {
      return std::array<bool, 7>{c.OptNoLocal, c.OptHid, c.OptOn, c.OptOff, c.OptNoShow, c.OptMsg, c.OptDist};
    };
    return ended == o.ended && exit_code == o.exit_code && flags(options) == flags(o.options) && notices == o.notices;
  }
};

Outcome Parse(const std::vector<std::string>& params) {
  CountedNotices notices;
  platform::UseNoticeSink(&notices);
  platform::SetProgramParams(params);
  door::Session = door::SessionInfo{};  // a local visit: the way out asks no driver
  Outcome outcome;
  try {
    app::ParseCommandLine();
  } catch (const platform::ProgramEnd& end) {
    outcome.ended = true;
    outcome.exit_code = end.ExitCode();
  }
  platform::UseNoticeSink(nullptr);
  outcome.options = app::Options;
  outcome.notices = notices.lines;
  return outcome;
}

bool IsOption(std::string param) {
  param = platform::UpperAZ(param);
  for (std::string_view name : kOptionNames) {
    if (param == name) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpVisitTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const bool near_misses = (in.Byte() & 1) != 0;
  std::vector<std::string> params(1);
  for (char c : in.Rest()) {
    if (c == '\0') {
      params.emplace_back();
    } else {
      params.back() += c;
    }
  }
  if (near_misses) {
    for (size_t i = 0; i < params.size(); ++i) params[i] = std::string(kOptionNames[i % 7]) + params[i];
  }
  fuzz::ClearScratchBbs();
  fuzz::InLineDirectory in_line;
  const Outcome outcome = Parse(params);

  // Only the first seven parameters count, and case does not.
  std::vector<std::string> first(params.begin(), params.begin() + std::min<size_t>(params.size(), 7));
  FUZZ_CHECK(Parse(first) == outcome);
  std::vector<std::string> lowered = params;
  for (std::string& p : lowered) {
    for (char& c : p) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  FUZZ_CHECK(Parse(lowered) == outcome);

  bool all_options = true;
  for (const std::string& p : first) all_options = all_options && (p.empty() || IsOption(p));
  if (outcome.ended) {
    FUZZ_CHECK(outcome.exit_code == 1);
    FUZZ_CHECK(outcome.notices == std::vector<std::string>{"Error reading command line"});
  } else {
    // Accepted: every parameter was an option, and /ON and /OFF never both.
    FUZZ_CHECK(all_options);
    FUZZ_CHECK(outcome.notices.empty());
    FUZZ_CHECK(!(outcome.options.OptOn && outcome.options.OptOff));
  }
  // Anything that is not an option (cut to 255 characters as it is read) is refused.
  if (!all_options) FUZZ_CHECK(outcome.ended);
  return 0;
}
