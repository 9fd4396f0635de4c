// The drop files and USERON.BBS as the BBS (or a damaged disk) could leave them: read at
// start-up, then passed over as the list of users online does.
//
// Input: a flag byte (bit 0 /HID, 1 /NOLOCAL; RA 2 ends in a slash, 3 is spelt as DOS
// spells it, with a drive and backslashes, 4 is in upper case), then files, each an
// id byte, a length word and the bytes. The id's low three bits say which file (EXITINFO.BBS,
// CONFIG.RA, MODEM.RA, USERON.BBS, USERDOES.<n> with n in the next byte, or a directory in
// the place of one of the first four); bit 7 spells the name in lower case. A file given
// twice gets both parts.
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/user_on.h"
#include "door/drop_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/number_text.h"
#include "platform/record_file.h"
#include "platform/way_out.h"
#include "support/fake_clock.h"

namespace {

namespace fs = std::filesystem;

const char* const kDropFiles[] = {"EXITINFO.BBS", "CONFIG.RA", "MODEM.RA", "USERON.BBS"};

std::string Lower(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// CONFIG.RA, USERON.BBS and USERDOES.<n> lie in RA, the others in the line's directory.
const std::string& DirectoryOf(const fuzz::ScratchBbs& bbs, const std::string& name) {
  bool in_ra = name.starts_with("CONFIG") || name.starts_with("USERON") || name.starts_with("USERDOES");
  return in_ra ? bbs.ra : bbs.line;
}

void LayOut(const fuzz::ScratchBbs& bbs, fuzz::FuzzInput& in) {
  while (!in.AtEnd()) {
    uint8_t id = in.Byte();
    std::string name;
    bool directory = false;
    switch (id & 7) {
      case 0: case 1: case 2: case 3: name = kDropFiles[id & 3]; break;
      case 4: name = "USERDOES." + platform::NumberText(in.Byte()); break;
      case 5: name = kDropFiles[in.Byte() & 3]; directory = true; break;
      default: continue;
    }
    std::string path = DirectoryOf(bbs, name) + "/" + ((id & 0x80) ? Lower(name) : name);
    std::string_view bytes = in.Bytes(in.Word());
    std::error_code ignored;
    if (directory) {
      fs::create_directory(path, ignored);
      continue;
    }
    std::ofstream(path, std::ios::binary | std::ios::app).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// Every file of the BBS by path, with its bytes.
std::map<std::string, std::string> Snapshot(const fuzz::ScratchBbs& bbs) {
  std::map<std::string, std::string> files;
  for (const std::string& dir : {bbs.ra, bbs.line}) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) {
        files[entry.path()] = "(directory)";
        continue;
      }
      std::ostringstream bytes;
      bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
      files[entry.path()] = bytes.str();
    }
  }
  return files;
}

// RA as a BBS could set it: the path of the directory in any spelling that names it.
std::string RaSetting(const fuzz::ScratchBbs& bbs, uint8_t flags) {
  std::string ra = bbs.ra;
  if (flags & 4) ra += '/';
  if (flags & 8) {
    for (char& c : ra) c = c == '/' ? '\\' : c;
    ra = "C:" + ra;
  }
  if (flags & 16) {
    for (char& c : ra) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return ra;
}

void CheckSession() {
  const door::SessionInfo& s = door::Session;
  FUZZ_CHECK(s.UserName.size() <= door::exit_info::kNameCapacity);
  FUZZ_CHECK(s.City.size() <= door::exit_info::kCityCapacity);
  FUZZ_CHECK(s.SysopName.size() <= door::kTextToEnd);
  FUZZ_CHECK(s.TimeLeft >= 0 && s.TimeLeft <= 65535);
  FUZZ_CHECK(s.RemoteActive == (s.Baud > 0));
  FUZZ_CHECK(s.LineNumber >= 0 && s.LineNumber <= 255);
  // A local login has no port and no line of its own.
  if (!s.RemoteActive) FUZZ_CHECK(s.ComPort == 0 && s.LineNumber == 0);
  FUZZ_CHECK(platform::RecordFileMode() == platform::kModeReadWrite);
}

// One pass over USERON.BBS as the list makes it.
void ListPass(uintmax_t file_size) {
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  if (!app::OpenUserOn()) return;
  app::ClearLineTables();
  uintmax_t records = 0;
  do {
    if (!app::ReadUserOnRecord()) break;
    ++records;
    FUZZ_CHECK(records * app::kUserOnSize <= file_size);
    const app::UserOnRecord& record = app::UserOn;
    FUZZ_CHECK(app::UserOnName(record).size() <= app::user_on::kNameCapacity);
    FUZZ_CHECK(app::UserOnDescription(record).size() <= app::user_on::kDescriptionCapacity);
    if (!app::CountsAsOnline(record)) continue;
    FUZZ_CHECK(!app::UserOnName(record).empty() && app::UserOnLine(record) != 0);
    app::EnterLine(record);
    FUZZ_CHECK(app::OnlineLines[app::UserOnLine(record)]);
    FUZZ_CHECK(app::StatusText(record).size() <= 255);
  } while (!app::UserOnAtEnd());
  app::CloseUserOn();
  FUZZ_CHECK(!app::OnlineLines[0] && !app::NoDisturbLines[0]);
  for (size_t line = 1; line < 256; ++line) FUZZ_CHECK(!app::NoDisturbLines[line] || app::OnlineLines[line]);
}

platform::FakeClock fake_clock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpVisitTarget();
  fake_clock.Set({2026, 3, 7}, {10, 42, 5, 0});
  platform::UseClock(&fake_clock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::ScratchBbs& bbs = fuzz::SetUpScratchBbs();
  fuzz::ClearScratchBbs();
  fuzz::InLineDirectory in_line_directory;
  fuzz::FuzzInput in(data, size);
  uint8_t flags = in.Byte();
  app::Options = app::CommandOptions{};
  app::Options.OptHid = (flags & 1) != 0;
  app::Options.OptNoLocal = (flags & 2) != 0;
  setenv("RA", RaSetting(bbs, flags).c_str(), 1);
  LayOut(bbs, in);
  const auto before = Snapshot(bbs);

  try {
    door::ReadDropFiles();
    CheckSession();
    door::WriteBackExitInfo();
  } catch (const platform::ProgramEnd& end) {
    // An unreadable drop file is said to the sysop and ends the door with 1.
    FUZZ_CHECK(end.ExitCode() == 1);
  }

  std::error_code no_size;
  uintmax_t user_on_size = fs::file_size(platform::HostPath(door::RaPath("\\USERON.BBS")), no_size);
  try {
    ListPass(no_size ? 0 : user_on_size);
  } catch (const platform::ProgramEnd&) {
    // A failed test for the end of the file stops the program with its DOS error.
  }

  // Reading changes nothing: the write-back of EXITINFO.BBS gives every byte as it was.
  FUZZ_CHECK(Snapshot(bbs) == before);
  return 0;
}
