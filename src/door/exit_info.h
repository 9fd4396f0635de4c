// The caller's EXITINFO.BBS record: the BBS's account of the visit, read at start-up and
// written back at every way out. Every field the door uses is reached through this module.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace door {

constexpr size_t kExitInfoSize = 2363;

// The record kept whole: the door changes only the fields it names and writes every other
// byte back as it was read.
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

extern ExitInfoRecord ExitInfo;

// Texts whose field runs to the end of the record (CONFIG.RA's, the chat reason) take at
// most 255 characters and never more than the record holds.
constexpr size_t kTextToEnd = 255;

// The fields of ExitInfo by name.
uint16_t ExitInfoBaud();
std::string ExitInfoUserName();
std::string ExitInfoHandle();
std::string ExitInfoCity();
bool ExitInfoAnsi();
bool ExitInfoAvatar();
bool ExitInfoHidden();
uint16_t ExitInfoTimeLeft();
uint16_t ExitInfoSecurity();
void SetExitInfoSecurity(uint16_t security);

// The time left as the record's unsigned 16-bit word holds it: the sysop's time keys move
// it without bounds, so it is clamped rather than wrapped.
uint16_t StoredTimeLeft(int32_t time_left);
void SetExitInfoTimeLeft(int32_t time_left);

// Minutes used move against the time left: up by one as a minute is counted or taken
// away, down by one as one is given. A word that reached 0 stays there rather than wrap to
// 65535, which the BBS would read as a day's time used up.
void ChangeMinutesUsed(int32_t minutes);

// The caller's chat request: whether one is waiting and its reason. Answering it empties
// both; the pages the caller made are counted apart.
bool ChatRequested();
std::string ChatReason();
void AnswerChatRequest();
void ClearPages();

}  // namespace door
