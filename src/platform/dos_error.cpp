/*
 * Turns a failed host call's errno into a DOS number, the number into words, and both into a fatal
 * stop. A failed open goes through DosErrorFromOpen, which settles ENOENT by looking at the disk
 * and leaves the rest to DosErrorFromErrno.
 */
#include "platform/dos_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/local_console.h"
#include "platform/way_out.h"

namespace platform {

int DosErrorFromErrno(int host_errno, FileOp op) {
  switch (host_errno) {
    case ENOENT:
      // Only an open has a name to miss; in a read, write or close ENOENT counts as a bad handle.
      return op == FileOp::kOpen ? kDosFileNotFound : kDosInvalidHandle;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case EINVAL:
      return kDosInvalidAccess;
    default:
      // An errno not listed, such as EIO or ENOSPC, gives 100 for a read and 101 for anything
      // else, a failed open included.
      return op == FileOp::kRead ? kDosReadFault : kDosWriteFault;
  }
}

int DosErrorFromOpen(int host_errno, const std::string& host_path) {
  if (host_errno == ENOENT) {
    size_t slash = host_path.rfind('/');
    // "/RA/X.BBS" gives "/RA", "/X.BBS" gives "/", and a bare "X.BBS" gives the current directory.
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
    struct stat info;
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kDosPathNotFound;
  }
  return DosErrorFromErrno(host_errno, FileOp::kOpen);
}

std::string_view DosErrorText(int error) {
  switch (error) {
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "access denied";
    case kDosInvalidHandle: return "invalid handle";
    case kDosInvalidAccess: return "invalid file access code";
    case kDosReadFault: return "disk read error";
    case kDosWriteFault: return "disk write error";
    default: return "file error";
  }
}

void StopOnDosError(int error, std::string_view dos_path) {
  std::string line = "DOS error " + std::to_string(error) + " (" + std::string(DosErrorText(error)) +
                     "): " + std::string(dos_path);
  SysopNotice(line);
  EndProgram(error);
}

}  // namespace platform
