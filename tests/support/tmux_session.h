// A program on a real terminal for a test: one tmux session on a private server, its
// screen read back with capture-pane and keys typed with send-keys.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace platform_test {

class TmuxSession {
 public:
  // Starts `command` through sh in a detached session of the given size.
  TmuxSession(const std::string& command, int columns, int rows) {
    static int sessions = 0;
    socket_ = "brindlecourt-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    test_support::ProcessOptions options;
    options.environment = {{"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt}, {"TMUX", std::nullopt}};
    options.timeout_seconds = 10;
    test_support::RunProcess({"/usr/bin/tmux", "-u", "-L", socket_, "-f", "/dev/null", "new-session",
                              "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
                              command},
                             options);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession() { Tmux({"kill-server"}); }

  // The pane's text; with escapes, its colours and attributes as SGR sequences.
  std::string Capture(bool escapes = false) const {
    std::vector<std::string> args = {"capture-pane", "-p"};
    if (escapes) args.push_back("-e");
    return Tmux(args);
  }
  // The pane's text with what has scrolled off its top.
  std::string CaptureWithHistory() const { return Tmux({"capture-pane", "-p", "-S", "-"}); }
  // A tmux format about the pane ("#{cursor_x}"), without the line end.
  std::string Show(const std::string& format) const {
    std::string out = Tmux({"display-message", "-p", format});
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void SendKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  void Resize(int columns, int rows) const {
    Tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  // Polls until `done` holds, for at most a few seconds.
  static bool WaitFor(const std::function<bool()>& done, int milliseconds = 8000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  bool WaitForText(const std::string& text) const {
    return WaitFor([&] { return Capture().find(text) != std::string::npos; });
  }

 private:
  std::string Tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"/usr/bin/tmux", "-u", "-L", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::ProcessOptions options;
    options.environment = {{"LANG", "C.UTF-8"}, {"TMUX", std::nullopt}};
    options.timeout_seconds = 10;
    return test_support::RunProcess(argv, options).out;
  }

  std::string socket_;
};

// One character cell of `capture-pane -e`: the character as UTF-8 and the SGR state it was
// drawn in (colours 0-15, -1 for the default).
struct CapturedCell {
  std::string text;
  int foreground = -1, background = -1;
  bool bold = false, blink = false;
};

// The cells of each captured row, replaying the SGR sequences tmux puts before them.
inline std::vector<std::vector<CapturedCell>> ParseCapture(const std::string& capture) {
  std::vector<std::vector<CapturedCell>> rows(1);
  CapturedCell pen;
  for (size_t i = 0; i < capture.size();) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = capture.find_first_of("ABCDEFGHJKSTfhlmnrsu", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        std::vector<int> params;
        std::string number;
        for (size_t j = i + 2; j <= end; ++j) {
          if (capture[j] == ';' || j == end) {
            params.push_back(number.empty() ? 0 : std::stoi(number));
            number.clear();
          } else {
            number += capture[j];
          }
        }
        for (size_t k = 0; k < params.size(); ++k) {
          int p = params[k];
          if (p == 0) pen = CapturedCell{};
          else if (p == 1) pen.bold = true;
          else if (p == 5) pen.blink = true;
          else if (p == 22) pen.bold = false;
          else if (p == 25) pen.blink = false;
          else if (p >= 30 && p <= 37) pen.foreground = p - 30;
          else if (p == 39) pen.foreground = -1;
          else if (p >= 40 && p <= 47) pen.background = p - 40;
          else if (p == 49) pen.background = -1;
          else if (p >= 90 && p <= 97) pen.foreground = p - 90 + 8;
          else if (p >= 100 && p <= 107) pen.background = p - 100 + 8;
          else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            (p == 38 ? pen.foreground : pen.background) = params[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
    } else {
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      CapturedCell cell = pen;
      cell.text = capture.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

// Where the test binary itself is, to run one of its probes under tmux.
inline std::string TestBinary() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace platform_test
