#include "platform/dos_error.h"

#include <cerrno>
#include <string>

#include "platform/local_console.h"
#include "platform/way_out.h"

namespace platform {

int DosErrorFromErrno(int host_errno, FileOp op) {
  switch (host_errno) {
    case ENOENT:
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
      return op == FileOp::kRead ? kDosReadFault : kDosWriteFault;
  }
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
