// Text files as the door uses them: the first line of an activity file, whole entries
// appended to the shared message files and the log, files created or replaced, deleted.
// Every operation returns a DOS error number, 0 for success.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr size_t kMaxTextLine = 255;

// The first line without its line end (CR, LF or CR LF; a 1Ah ends the text), at most 255
// characters; an empty file gives an empty line.
int ReadFirstLine(std::string_view dos_path, std::string& line);

// Appends one entry under an exclusive lock of the file: if one of the last 128 bytes is
// 1Ah the file is first cut at the first such byte; a missing file is created. The entry
// goes out in one write, so entries of other writers are never interleaved with it.
int AppendTextEntry(std::string_view dos_path, std::string_view entry);

// Creates the file with exactly this content, replacing any file of that name. Readers see
// the old or the new content, never a half-written file.
int ReplaceTextFile(std::string_view dos_path, std::string_view content);

int DeleteDosFile(std::string_view dos_path);

}  // namespace platform
