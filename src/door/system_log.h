// The system log: one dated line per event, appended to the file whose name the sysop's
// template in CONFIG.RA gives.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace door {

inline constexpr std::array<std::string_view, 12> MonthNames = {
    "Jan", "Feb", "Mer", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The template with its codes replaced: *N the line; @N, @F, @L the caller's name, first
// and last name; @S the sysop; @B CONFIG.RA's text; @1 the port; @2 the speed; @3 the
// time left; @4 the line; @5 the graphics mode. A replaced value cannot carry a path
// separator or ".." into the name.
std::string ExpandLogName(std::string_view log_template);

// Appends "> dd-Mon hh:mm:ss RAnn text"; a log that cannot be written is reported on the
// local screen and the door goes on.
void WriteLog(std::string_view text);

}  // namespace door
