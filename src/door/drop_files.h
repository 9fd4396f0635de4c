// The drop files of a visit: who the caller is and how the line is connected, read once at
// start-up from EXITINFO.BBS, CONFIG.RA, MODEM.RA and USERON.BBS, and the activity file
// USERDOES.<n> that tells the other lines what the caller is doing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/exit_info.h"

namespace door {

struct SessionInfo {
  std::string SysopName;  // up to 255
  std::string UserName;   // up to 35
  std::string City;       // up to 25
  int32_t TimeLeft = 0;   // minutes
  bool AnsiMode = false;
  bool AvatarMode = false;
  bool Hidden = false;
  int32_t LineNumber = 0;
  uint16_t Baud = 0;
  bool RemoteActive = false;
  uint8_t ComPort = 0;  // 0 = COM1
};

constexpr size_t kConfigSize = 6331;
constexpr size_t kModemSize = 1159;

struct ConfigRecord {
  std::array<uint8_t, kConfigSize> bytes{};
};

namespace config {
constexpr size_t kLogText = 1258;      // text put in the log name by @B
constexpr size_t kSysopName = 1374;
constexpr size_t kLogTemplate = 1410;
}  // namespace config

struct ModemRecord {
  std::array<uint8_t, kModemSize> bytes{};
};

extern SessionInfo Session;
extern ConfigRecord Config;
extern ModemRecord Modem;

// The BBS directory's file `name` (given with its leading backslash, "\USERON.BBS"): the
// value of RA followed by the name, the backslash not doubled when RA already ends in one.
std::string RaPath(std::string_view name);

// The session and the three records empty, as before the files are read.
void DropFilesStart();

// Reads the four files into the session; on any failure writes its message for the sysop
// and ends the program with exit code 1. EXITINFO.BBS stays open for the write-back.
void ReadDropFiles();

// Writes EXITINFO.BBS back from ExitInfo at the record that was read, and closes it. A
// failure is not reported: the door is on its way out.
void WriteBackExitInfo();

void WriteUserDoes(std::string_view text);
void RemoveUserDoes();

}  // namespace door
