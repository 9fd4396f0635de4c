// Online messages and log-on/log-off notices: blocks appended to the NODE<n>.RA file that
// the BBS on line n shows its user.
#pragma once

#include <string_view>

namespace app {

inline constexpr std::string_view kLogOnNotice =
    "                    Hip hip Horray, I have just Logged On                     ";
inline constexpr std::string_view kLogOffNotice =
    "          Sorry, I am not online anymore, Catch you later dude...             ";

// Appends one message block from this caller to NODE<line>.RA in the BBS directory.
void WriteNodeMessage(int line, std::string_view text);
// A block with the notice for every other user online who may be disturbed.
void SendNotices(std::string_view notice);
// The dialogue on row 23: which line, and the one-line message for it.
void SendOnlineMessage();

}  // namespace app
