// The drop files of a visit: who the caller is and how the line is connected, read once at
// start-up from EXITINFO.BBS, CONFIG.RA, MODEM.RA and USERON.BBS, and the activity file
// USERDOES.<n> that tells the other lines what the caller is doing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

constexpr size_t kExitInfoSize = 2363;
constexpr size_t kConfigSize = 6331;
constexpr size_t kModemSize = 1159;

// The caller's EXITINFO.BBS record, kept whole: the door changes only the fields it names
// and writes every other byte back as it was read.
struct ExitInfoRecord {
  std::array<uint8_t, kExitInfoSize> bytes{};
};

namespace exit_info {
constexpr size_t kBaud = 0;            // word
constexpr size_t kUserName = 241;      // text, 35
constexpr size_t kCity = 277;          // text, 25
constexpr size_t kHandle = 507;        // text, 35
constexpr size_t kTerminalFlags = 675; // bit 3 ANSI
constexpr size_t kUserFlags = 676;     // bit 1 AVATAR, bit 3 hidden
constexpr size_t kSecurity = 691;      // word
constexpr size_t kMinutesUsed = 721;   // word
constexpr size_t kTimeLeft = 1293;     // word
constexpr size_t kPages = 1303;        // word
constexpr size_t kChatRequest = 1317;  // byte, 0 or 1
constexpr size_t kChatReason = 2182;   // text, to the end of the record
constexpr size_t kNameCapacity = 35;
constexpr size_t kCityCapacity = 25;
}  // namespace exit_info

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
extern ExitInfoRecord ExitInfo;
extern ConfigRecord Config;
extern ModemRecord Modem;

// Texts whose field runs to the end of the record (CONFIG.RA's, the chat reason) take at
// most 255 characters and never more than the record holds.
constexpr size_t kTextToEnd = 255;

// The BBS directory's file `name` (given with its leading backslash, "\USERON.BBS"): the
// value of RA followed by the name, the backslash not doubled when RA already ends in one.
std::string RaPath(std::string_view name);

// Reads the four files into the session; on any failure writes its message for the sysop
// and ends the program with exit code 1. EXITINFO.BBS stays open for the write-back.
void ReadDropFiles();

// Writes EXITINFO.BBS back from ExitInfo at the record that was read, and closes it. A
// failure is not reported: the door is on its way out.
void WriteBackExitInfo();

void WriteUserDoes(std::string_view text);
void RemoveUserDoes();

}  // namespace door
