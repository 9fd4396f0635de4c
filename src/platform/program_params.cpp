/*
 * Keeps one process-wide list, empty until SetProgramParams replaces it whole.
 */
#include "platform/program_params.h"

namespace platform {
namespace {
std::vector<std::string> program_params;
}

void SetProgramParams(std::vector<std::string> params) { program_params = std::move(params); }

int ParamCount() { return static_cast<int>(program_params.size()); }

// Index 1 reads element 0; zero and negative indexes also give empty text.
std::string ParamStr(int index) {
  if (index < 1 || index > ParamCount()) return {};
  return program_params[static_cast<size_t>(index - 1)];
}

}  // namespace platform
