#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace fuzz {
namespace {

ScratchBbs scratch;

void RemoveScratch() {
  std::error_code ignored;
  if (!scratch.root.empty()) std::filesystem::remove_all(scratch.root, ignored);
}

void Empty(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove_all(entry);
}

}  // namespace

const ScratchBbs& SetUpScratchBbs() {
  if (!scratch.root.empty()) return scratch;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brindlecourt-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  scratch.root = pattern;
  scratch.ra = scratch.root + "/ra";
  scratch.line = scratch.root + "/line";
  std::filesystem::create_directory(scratch.ra);
  std::filesystem::create_directory(scratch.line);
  std::atexit(RemoveScratch);
  setenv("RA", scratch.ra.c_str(), 1);
  return scratch;
}

void ClearScratchBbs() {
  Empty(scratch.ra);
  Empty(scratch.line);
}

InLineDirectory::InLineDirectory() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (previous_ < 0 || chdir(SetUpScratchBbs().line.c_str()) != 0) {
    std::perror("line directory");
    std::exit(2);
  }
}

InLineDirectory::~InLineDirectory() {
  if (fchdir(previous_) != 0) {
    std::perror("fchdir");
    std::exit(2);
  }
  close(previous_);
}

}  // namespace fuzz
