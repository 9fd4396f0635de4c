// What the sysop can do to a running visit from the local keyboard: a DOS shell, a new
// security level for the caller, and a file shown to the caller.
#pragma once

#include <string>
#include <string_view>

namespace sysop {

// With an empty command an interactive shell for the sysop, the screen given back after;
// otherwise the command run through the command interpreter.
void DosShell(std::string_view command);
// Asks the sysop for the caller's new security level; 0 locks the caller out.
void SetUserSecurity();
// Asks the sysop for a file and shows it to both sides, with paging.
void DisplayFile();
// Sends the file to both sides in blocks; a stop key ends it (and is given back), a pause
// key waits for the next key.
void ShowFile(std::string_view name, std::string_view stop_keys, std::string_view pause_keys, char& stop_key);

}  // namespace sysop
