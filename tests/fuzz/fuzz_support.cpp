/*
 * Gives the fuzz targets a temporary BBS on disk and a door visit run on fakes. The scratch
 * directories are made once per process and emptied between inputs, and the line's directory can
 * be made current for as long as one object lives. A visit starts by putting the caller's clock,
 * keyboard and multitasker in place and then filling the door's global state; ending it takes the
 * three out again. A failed file or directory set-up step prints the system's error and exits with
 * 2, apart from an invariant's abort.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "app/door_start.h"
#include "door/desqview.h"
#include "door/drop_files.h"
#include "platform/dos_path.h"
#include "support/fake_clock.h"
#include "support/fake_keyboard.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/paging.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace fuzz {
namespace {

// An empty root means the directories are not made yet.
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
  // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp then writes the real name over
  // the X's in this same string.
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
  // Exit handlers run in reverse order, so this one still finds the global paths alive.
  std::atexit(RemoveScratch);
  setenv("RA", scratch.ra.c_str(), 1);
  return scratch;
}

void ClearScratchBbs() {
  Empty(scratch.ra);
  Empty(scratch.line);
  // The names the last input's files had are not this one's.
  platform::ForgetDirectoryListings();
}

void WriteWholeFile(const std::string& path, std::string_view content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // fclose counts too, since buffered bytes may fail only when they are flushed.
  if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
}

std::string ReadWholeFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(2);
  }
  std::string content;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, n);
  std::fclose(file);
  return content;
}

// Kept as an open descriptor, so the way back needs no path.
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

void TypeHeadless(platform::FakeKeyboard& keys, std::string_view bytes, uint8_t& last) {
  namespace scan = platform::scan;
  for (char c : bytes) {
    auto key = static_cast<uint8_t>(c);
    // With 0 ending one call and kAltD opening the next, `last` is still 0 and kF7 is typed
    // instead.
    if (last == 0 && (key == scan::kAltS || key == scan::kAltD || key == scan::kAltJ)) key = scan::kF7;
    keys.Type(std::string_view(reinterpret_cast<const char*>(&key), 1));
    last = key;
  }
}

void StartMidVisit(const MidVisit& visit, platform::FakeClock& clock, platform::FakeKeyboard& keys,
                   ScriptedMultitasker& multitasker) {
  clock.Set({2026, 5, 4}, {visit.hour, visit.minute, 0, 0});
  platform::UseClock(&clock);
  platform::UseKeyboard(&keys);
  platform::UseMultitasker(&multitasker);
  platform::idle_detail::empty_polls = 0;
  platform::ResetScreen();
  // Runs before the session fields are set, so that the visit's values stand.
  app::StartModules();
  door::Session.RemoteActive = visit.remote;
  door::Session.Baud = visit.remote ? 9600 : 0;
  door::Session.AnsiMode = visit.ansi;
  door::Session.AvatarMode = visit.avatar;
  door::Session.TimeLeft = visit.time_left;
  door::Session.UserName = "Ann Smith";
  door::Session.City = "Lowmoor";
  multitasker.fake.present = visit.desqview;
  multitasker.fake.major = 2;
  multitasker.fake.minor = 42;
  // Detection comes after the fake's presence and version 2.42 are filled in.
  door::DesqviewDetect();
  term::CurFore = 7;
  term::CurBack = 0;
  term::DoorAttr = 0x07;
  term::HotKeysOn = visit.hot_keys;
  term::DisablePaging();
  platform::Screen().SetWindow(1, 1, 80, 24);
}

void EndMidVisit() {
  // The fakes belong to the caller, so this must run before they are destroyed.
  platform::UseMultitasker(nullptr);
  platform::UseKeyboard(nullptr);
  platform::UseClock(nullptr);
}

void SetUpVisitTarget() {
  // Static, because the sink is used by address after this returns.
  static DiscardNotices discard;
  SetUpScratchBbs();
  platform::UseNoticeSink(&discard);
}

}  // namespace fuzz
