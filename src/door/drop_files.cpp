/*
 * Loads the BBS's files into fixed-size records and copies what the door needs from them into
 * Session. ReadDropFiles runs the readers in a set order, because the baud rate in EXITINFO.BBS
 * decides whether MODEM.RA is read and the caller's names are needed to search USERON.BBS.
 * ExitInfo remains the copy that WriteBackExitInfo saves, so a change made only in Session does
 * not reach the BBS.
 */
#include "door/drop_files.h"

#include <optional>

#include "door/user_on_record.h"
#include "platform/dos_error.h"
#include "platform/environment.h"
#include "platform/local_console.h"
#include "platform/number_text.h"
#include "platform/record_bytes.h"
#include "platform/record_file.h"
#include "platform/text_file.h"
#include "platform/way_out.h"

namespace door {

SessionInfo Session;
ConfigRecord Config;
ModemRecord Modem;

namespace {

// EXITINFO.BBS belongs to this line and stays open from start-up to the write-back.
platform::RecordFile exit_info_file;

[[noreturn]] void DropFileError(const std::string& message) {
  platform::SysopNotice(message);
  platform::EndProgram(1);
}

// The path is taken before the close so that an error can still name the file.
void CloseOrStop(platform::RecordFile& file) {
  std::string path = file.DosPath();
  if (int error = file.Close()) platform::StopOnDosError(error, path);
}

// Opened for writing as well, since the same open file later takes the write-back.
void ReadExitInfo() {
  platform::SetRecordFileMode(platform::kModeReadWriteDenyNone);
  if (exit_info_file.Open("exitinfo.bbs", kExitInfoSize) != platform::kDosOk ||
      exit_info_file.Read(ExitInfo.bytes) != platform::kDosOk) {
    DropFileError("Error reading EXITINFO.BBS...");
  }
}

// The read-only mode set here also serves ReadModem and FindCallersLine, which set none
// themselves, so this has to run before them.
void ReadConfig() {
  platform::SetRecordFileMode(platform::kModeReadOnlyDenyNone);
  platform::RecordFile file;
  if (file.Open(RaPath("\\config.ra"), kConfigSize) != platform::kDosOk ||
      file.Read(Config.bytes) != platform::kDosOk) {
    DropFileError("Error reading " + RaPath("\\CONFIG.RA") + " ...");
  }
  CloseOrStop(file);
}

void ReadModem() {
  platform::RecordFile file;
  if (file.Open("modem.ra", kModemSize) != platform::kDosOk ||
      file.Read(Modem.bytes) != platform::kDosOk) {
    DropFileError("Error reading MODEM.RA ...");
  }
  CloseOrStop(file);
}

// The line of the caller's first record in USERON.BBS, found by name or handle; nullopt
// when no record is the caller's.
std::optional<uint8_t> FindCallersLine() {
  const std::string message = "Error reading " + RaPath("\\USERON.BBS") + " ...";
  platform::RecordFile file;
  if (file.Open(RaPath("\\useron.bbs"), kUserOnSize) != platform::kDosOk) DropFileError(message);
  std::optional<uint8_t> line;
  UserOnRecord record;
  for (;;) {
    bool at_end = false;
    if (file.AtEnd(at_end) != platform::kDosOk) DropFileError(message);
    // The end is tested before each read, so a failed read is an error and not the normal end of
    // the list.
    if (at_end) break;
    if (file.Read(record.bytes) != platform::kDosOk) DropFileError(message);
    if (IsOwnRecord(record)) {
      line = UserOnLine(record);
      break;
    }
  }
  CloseOrStop(file);
  return line;
}

void FillSession(std::optional<uint8_t> callers_line) {
  using platform::GetByte;
  using platform::GetText;
  // A caller missing from USERON.BBS gets line 0 rather than the last record's line, which
  // would publish this caller's activity under another user's line.
  Session.LineNumber = callers_line.value_or(0);
  // MODEM.RA counts ports from 1 and the driver from 0: 1 becomes 0, COM1. If the record is still
  // zero because the file was not read, this wraps to 255, which ReadDropFiles sets back to 0 for
  // a local visit.
  Session.ComPort = static_cast<uint8_t>(GetByte(Modem.bytes, 0) - 1);
  Session.Baud = ExitInfoBaud();
  Session.RemoteActive = Session.Baud > 0;
  Session.AnsiMode = ExitInfoAnsi();
  Session.AvatarMode = ExitInfoAvatar();
  Session.Hidden = ExitInfoHidden();
  Session.UserName = ExitInfoUserName();
  Session.City = ExitInfoCity();
  Session.TimeLeft = ExitInfoTimeLeft();
  Session.SysopName = GetText(Config.bytes, config::kSysopName, kTextToEnd);
}

// A new file takes the BBS's own upper-case name, which the other lines and the BBS look for.
std::string UserDoesPath() { return RaPath("\\USERDOES." + platform::NumberText(Session.LineNumber)); }

}  // namespace

std::string RaPath(std::string_view name) {
  std::string ra = platform::GetDosEnv("RA");
  // Either kind of slash at the end of RA counts: "C:/RA/" with "\USERON.BBS" gives
  // "C:/RA/USERON.BBS". With RA empty the name keeps its backslash.
  if (!ra.empty() && (ra.back() == '\\' || ra.back() == '/') && !name.empty() && name.front() == '\\') {
    name.remove_prefix(1);
  }
  return ra + std::string(name);
}

void DropFilesStart() {
  Session = SessionInfo{};
  ExitInfo = ExitInfoRecord{};
  Config = ConfigRecord{};
  Modem = ModemRecord{};
}

void ReadDropFiles() {
  Session = SessionInfo{};
  ReadExitInfo();
  ReadConfig();
  if (ExitInfoBaud() != 0) ReadModem();
  std::optional<uint8_t> callers_line = FindCallersLine();
  FillSession(callers_line);
  platform::SetRecordFileMode(platform::kModeReadWrite);
  exit_info_file.Seek(0);
  if (!Session.RemoteActive) {
    Session.ComPort = 0;
    Session.LineNumber = 0;
  }
}

// Closing the file makes a second call return at once, so more than one way out may call this.
void WriteBackExitInfo() {
  if (!exit_info_file.IsOpen()) return;
  exit_info_file.Seek(0);
  exit_info_file.Write(ExitInfo.bytes);
  exit_info_file.Close();
}

void WriteUserDoes(std::string_view text) {
  // The cut comes before the line end is added, so the CR and LF survive even a text of 255
  // characters.
  std::string line(text.substr(0, 255));
  line += "\r\n";
  platform::ReplaceTextFile(UserDoesPath(), line);
}

void RemoveUserDoes() { platform::DeleteDosFile(UserDoesPath()); }

}  // namespace door
