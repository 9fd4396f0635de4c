// DOS error numbers as the door's file operations report them, and the stop that ends the
// program with such a number when an operation fails where no message of its own is given.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidAccess = 12,
  kDosReadFault = 100,
  kDosWriteFault = 101,
};

enum class FileOp { kOpen, kRead, kWrite, kClose };

// The DOS number for a host errno seen in the given kind of operation.
int DosErrorFromErrno(int host_errno, FileOp op);
// The same for a failed open, create or delete of `host_path`: where the host says only
// "no such entry", DOS tells a missing directory (3) from a missing file (2).
int DosErrorFromOpen(int host_errno, const std::string& host_path);
std::string_view DosErrorText(int error);

// One line naming the error and the file on the local screen and standard error, then the
// program ends with the error number as its exit code.
[[noreturn]] void StopOnDosError(int error, std::string_view dos_path);

}  // namespace platform
