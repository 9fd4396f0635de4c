/*
 * Turns up to seven command-line parameters into the flags of Options by looking each one up in a
 * table. A row pairs an option's text with the flag it sets and a condition on the flags set so
 * far, so a repeated or conflicting option is refused just as an unknown one is.
 */
#include "app/command_line.h"

#include <array>
#include <string>

#include "door/ways_out.h"
#include "platform/local_console.h"
#include "platform/pc_codes.h"
#include "platform/program_params.h"

namespace app {

CommandOptions Options;

namespace {

constexpr int kParamsRead = 7;
constexpr size_t kParamCapacity = 255;

struct OptionRow {
  const char* text;
  bool CommandOptions::*flag;
  // Sees the flags of the parameters before this one, so order counts: /NOSHOW then /OFF passes,
  // as the /OFF row looks only at OptOff and OptOn, while /OFF then /NOSHOW is refused.
  bool (*accepted)(const CommandOptions&);
};

// The first row whose text equals the parameter and whose condition holds accepts it.
const std::array<OptionRow, 7> kOptionRows = {{
    {"/NOLOCAL", &CommandOptions::OptNoLocal, [](const CommandOptions& o) { return !o.OptNoLocal; }},
    {"/HID", &CommandOptions::OptHid, [](const CommandOptions& o) { return !o.OptHid; }},
    {"/ON", &CommandOptions::OptOn, [](const CommandOptions& o) { return !o.OptOn && !o.OptOff; }},
    {"/OFF", &CommandOptions::OptOff, [](const CommandOptions& o) { return !o.OptOff && !o.OptOn; }},
    {"/NOSHOW", &CommandOptions::OptNoShow, [](const CommandOptions& o) { return !o.OptNoShow && !o.OptOff; }},
    {"/MSG", &CommandOptions::OptMsg, [](const CommandOptions& o) { return !o.OptMsg; }},
    {"/DIST", &CommandOptions::OptDist, [](const CommandOptions& o) { return !o.OptDist; }},
}};

bool Accept(const std::string& param) {
  for (const OptionRow& row : kOptionRows) {
    if (param == row.text && row.accepted(Options)) {
      Options.*row.flag = true;
      return true;
    }
  }
  return false;
}

}  // namespace

void ParseCommandLine() {
  Options = CommandOptions{};
  std::array<std::string, kParamsRead> params;
  for (int i = 0; i < kParamsRead; ++i) {
    params[static_cast<size_t>(i)] = platform::UpperAZ(platform::ParamStr(i + 1).substr(0, kParamCapacity));
  }
  for (const std::string& param : params) {
    // Skipped rather than refused, so fewer than seven options are no error.
    if (param.empty()) continue;
    if (!Accept(param)) {
      platform::SysopNotice("Error reading command line");
      door::DoorExit();
    }
  }
}

}  // namespace app
