// A caller on the door's own driver: one end of a socketpair is the link FOSSIL_COM1 names
// (fd:N with the given last words), the other end a terminal, rendered by libvterm as the
// given kind, that answers the door's cursor questions as a real one does. A thread plays
// the terminal, so the door can wait for its answers.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/host_fossil.h"
#include "support/caller_screen.h"

namespace test_support {

class DriverCaller {
 public:
  // `words` follow "fd:N" in the setting (":telnet:auto", ":utf8", ""). A terminal that
  // does not answer stays silent to every question.
  DriverCaller(const std::string& words, CallerKind kind, bool answers = true);
  ~DriverCaller();
  DriverCaller(const DriverCaller&) = delete;
  DriverCaller& operator=(const DriverCaller&) = delete;

  // Opens the link as the door's start does (port 0 is FOSSIL_COM1).
  bool Init();
  // The driver hands over what it holds and the terminal has drawn all of it.
  void Settle();
  // The caller types.
  void Type(const std::string& bytes);
  // Bytes drawn on the caller's terminal before the door's, as the BBS left its screen.
  void Show(std::string_view bytes);
  int CursorX();
  int CursorY();
  // The first difference between the caller's screen and the local one over rows 1..rows,
  // the cursor included; empty when they agree.
  std::string Difference(int rows = 24);
  std::string Received();
  std::string RowText(int y);

  platform::HostFossil driver;

 private:
  void Run();

  int door_end_ = -1, caller_end_ = -1;
  bool answers_;
  std::optional<std::string> old_setting_;
  std::mutex mutex_;
  CallerScreen screen_;
  std::string received_;
  std::atomic<bool> stop_{false};
  std::thread terminal_;
};

}  // namespace test_support
