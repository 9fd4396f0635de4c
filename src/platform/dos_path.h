// DOS paths as the door builds them ("C:\RA" + "\USERON.BBS") turned into host paths.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Backslashes become slashes and a drive letter is dropped ("C:\RA" names /RA). Each
// component that exists is found without regard to case, an exact match first; from the
// first component that does not exist on, the path is spelled as given, so a new file
// gets the name the door gave it.
std::string HostPath(std::string_view dos_path);

// The same for a path about to be written: the directories are looked at as they are now,
// not as read a moment ago, so that a file another program made since in some spelling is
// written to and not joined by a second one that differs only in case.
std::string HostPathToWrite(std::string_view dos_path);

// Drops the directory names kept from a moment ago, for a caller that has just replaced a
// directory's files wholesale (a test laying out a new BBS where the last one was): kept,
// they would answer for up to half a second as the old files were spelled.
void ForgetDirectoryListings();

// Opens an existing file (never a directory, which DOS refuses with 5) with these host open
// flags, close-on-exec; a DOS error number, 0 with `fd` set on success.
int OpenDosFile(std::string_view dos_path, int flags, int& fd);

}  // namespace platform
