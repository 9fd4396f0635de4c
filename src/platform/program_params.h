// The program's command-line parameters as DOS handed them over: numbered from 1.
#pragma once

#include <string>
#include <vector>

namespace platform {

void SetProgramParams(std::vector<std::string> params);
int ParamCount();
// Parameter `index` (1-based); empty beyond the last.
std::string ParamStr(int index);

}  // namespace platform
