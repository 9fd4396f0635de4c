/*
 * Turns a parsed description into the exact bytes of the BBS files and then puts them on disk, in
 * two separate steps. LayOut works in memory only: it fills zeroed records field by field and
 * collects the files, with any warnings, in a Layout. It throws DescriptionError for a log
 * template it cannot hold, and as nothing is written by then, earlier files stay as they were.
 * WriteLayout takes the finished Layout, writes every file under a temporary name and only then
 * renames them into place.
 */
#include "bbs_layout.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "directory_files.h"
#include "layouts.h"
#include "record_fields.h"

namespace bbsfiles {

namespace fs = std::filesystem;

namespace {

// The door turns backslashes into slashes, so a host path written the DOS way reaches it.
std::string DosPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string Bytes(const Record& record) { return std::string(record.begin(), record.end()); }

// A CONFIG.RA text that reaches the next named field's offset overwrites it in the door's eyes.
void WarnIfRunsInto(Layout& layout, const std::string& text, const char* what, size_t offset,
                    size_t next_offset, const char* next_what) {
  size_t length = std::min(text.size(), config::kTextCapacity);
  // The characters stand at offset + 1 to offset + length, so reaching next_offset is already an
  // overlap. From 1258, 115 characters end at 1373 and fit before the sysop name at 1374; 116 give
  // a warning, even if no sysop is set.
  if (offset + length >= next_offset) {
    layout.warnings.push_back("the " + std::string(what) + " (" + std::to_string(length) +
                              " characters) runs over the " + next_what + " at CONFIG.RA offset " +
                              std::to_string(next_offset));
  }
}

std::string ConfigBytes(const Description& d, const std::string& ra_directory, Layout& layout) {
  Record record(config::kSize, 0);
  // The texts are written by rising offset, so where they overlap the later field wins. A bbs-text
  // of 130 characters loses the bytes that the sysop name then takes.
  if (d.bbs_text) {
    PutText(record, config::kBbsText, config::kTextCapacity, *d.bbs_text);
    WarnIfRunsInto(layout, *d.bbs_text, "bbs-text", config::kBbsText, config::kSysopName, "sysop name");
  }
  if (d.sysop) {
    PutText(record, config::kSysopName, config::kTextCapacity, *d.sysop);
    WarnIfRunsInto(layout, *d.sysop, "sysop name", config::kSysopName, config::kLogTemplate, "log template");
  }
  if (d.log_template) {
    // The template has no escape: an @ or * in the directory would be read as a code.
    if (d.log_in_ra && ra_directory.find_first_of("@*") != std::string::npos) {
      throw DescriptionError(d.log_template_line,
                             "in-ra: the RA directory " + ra_directory + " holds @ or *, which the log template would take for codes");
    }
    std::string log_template = d.log_in_ra ? DosPath(ra_directory) + "\\" + *d.log_template : *d.log_template;
    // Only a template joined to the directory is refused for its length; one given without in-ra
    // is cut to the field by PutText.
    if (d.log_in_ra && log_template.size() > config::kTextCapacity) {
      throw DescriptionError(d.log_template_line,
                             "the log template after the RA directory is " + std::to_string(log_template.size()) +
                                 " characters; at most " + std::to_string(config::kTextCapacity) + " fit");
    }
    PutText(record, config::kLogTemplate, config::kTextCapacity, log_template);
  }
  return Bytes(record);
}

std::string UserOnBytes(const std::vector<OnlineUser>& online) {
  std::string bytes;
  for (const OnlineUser& user : online) {
    // A fresh zeroed record for each user keeps a short name or description from showing the
    // remains of the one before.
    Record record(useron::kSize, 0);
    PutText(record, useron::kName, useron::kNameCapacity, user.name);
    record[useron::kLine] = user.line;
    PutWord(record, useron::kBaud, user.baud);
    record[useron::kStatus] = user.status;
    record[useron::kAttribute] = user.attribute;
    PutText(record, useron::kDescription, useron::kDescriptionCapacity, user.description);
    bytes += Bytes(record);
  }
  return bytes;
}

std::string ExitInfoBytes(const Caller& caller) {
  using namespace exitinfo;
  Record record(kSize, 0);
  PutWord(record, kBaud, caller.baud);
  PutText(record, kName, kNameCapacity, caller.name);
  PutText(record, kCity, kCityCapacity, caller.city);
  PutText(record, kHandle, kHandleCapacity, caller.handle);
  if (caller.ansi) record[kTerminalFlags] |= kAnsiBit;
  // Avatar and hidden are bits of the same byte, so they are or-ed in; a plain assignment would
  // lose the one set first.
  if (caller.avatar) record[kUserFlags] |= kAvatarBit;
  if (caller.hidden) record[kUserFlags] |= kHiddenBit;
  PutWord(record, kSecurity, caller.security);
  PutWord(record, kMinutesUsed, caller.minutes_used);
  PutWord(record, kTimeLeft, caller.time_left);
  PutWord(record, kPages, caller.pages);
  record[kChatRequest] = caller.chat_request ? 1 : 0;
  PutText(record, kChatReason, kChatReasonCapacity, caller.chat_reason);
  return Bytes(record);
}

std::string ModemBytes(uint8_t com_port) {
  Record record(modem::kSize, 0);
  record[modem::kComPort] = com_port;
  return Bytes(record);
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream buffers its output, so a full disk may only show when closing flushes it. The check
  // therefore has to come after the close.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

Layout LayOut(const Description& d, const std::string& ra_directory) {
  Layout layout;
  auto ra = [&](std::string name, std::string bytes) {
    layout.files.push_back({LaidFile::kRaDirectory, std::move(name), std::move(bytes)});
  };
  // Gets the layout as well, because it adds its warnings there. This is also the call that can
  // throw DescriptionError.
  ra("CONFIG.RA", ConfigBytes(d, ra_directory, layout));
  ra("USERON.BBS", UserOnBytes(d.online));
  // An activity text becomes a line with CR LF, while the node bytes below are stored exactly as
  // given.
  for (const auto& [line, text] : d.activity) ra("USERDOES." + std::to_string(line), text + "\r\n");
  for (const auto& [line, bytes] : d.nodes) ra("NODE" + std::to_string(line) + ".RA", bytes);
  layout.files.push_back({LaidFile::kLineDirectory, "EXITINFO.BBS", ExitInfoBytes(d.caller)});
  layout.files.push_back({LaidFile::kLineDirectory, "MODEM.RA", ModemBytes(d.com_port)});
  return layout;
}

void WriteLayout(const Layout& layout, const std::string& ra_directory, const std::string& line_directory) {
  auto final_path = [&](const LaidFile& file) {
    return fs::path(file.place == LaidFile::kRaDirectory ? ra_directory : line_directory) / file.name;
  };
  auto temporary_path = [&](const LaidFile& file) {
    fs::path path = final_path(file);
    // The temporary file is in the same directory as its target, as in CONFIG.RA.bbsfiles-new, so
    // the rename stays within one file system.
    return path.replace_filename(file.name + ".bbsfiles-new");
  };
  try {
    fs::create_directories(ra_directory);
    fs::create_directories(line_directory);
    // All files are written before the first rename, so a failed write leaves the earlier layout
    // untouched.
    for (const LaidFile& file : layout.files) WriteWhole(temporary_path(file), file.bytes);
    for (const LaidFile& file : layout.files) {
      fs::path path = final_path(file);
      for (const fs::path& other : FilesNamed(path.parent_path(), file.name)) {
        // Files whose names differ only in case are removed, or the old and new would stand side
        // by side. The exact name is skipped because the rename replaces it.
        if (other.filename() != path.filename()) fs::remove(other);
      }
      fs::rename(temporary_path(file), path);
    }
  } catch (...) {
    std::error_code ignored;
    // The error code overload does not throw over a failed removal, so the exception passed on is
    // the first one. A temporary file that was never written or is already renamed counts as no
    // error.
    for (const LaidFile& file : layout.files) fs::remove(temporary_path(file), ignored);
    throw;
  }
}

}  // namespace bbsfiles
