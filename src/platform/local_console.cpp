#include "platform/local_console.h"

#include <unistd.h>

#include <string>

#include "platform/notice_output.h"
#include "platform/terminal_view.h"

namespace platform {
namespace console_detail {
TextScreen screen;
}

void PayOwedScreenWork() {
  void (*finish)() = console_detail::owed_work;
  // Cleared before the call, so work that comes back here does not run itself again, and work it
  // newly owes is kept.
  console_detail::owed_work = nullptr;
  if (finish != nullptr) finish();
}

namespace {

// Inherits a descriptor and timeout of -1, so Silent() is true.
class NoKeys final : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return 255; }
};

class StandardError final : public NoticeSink {
 public:
  void Line(std::string_view line) override {
    // A BBS may hand the caller's connection over as every standard descriptor; what is
    // for the sysop alone must not reach the caller that way.
    if (terminal_view::IsCallersLink(STDERR_FILENO)) return;
    std::string text(line);
    text += '\n';
    notice_output::Write(text.data(), text.size());
  }
};

NoKeys no_keys;
Keyboard* keyboard = &no_keys;
StandardError standard_error;
NoticeSink* notice_sink = &standard_error;

}  // namespace

Keyboard& Keys() { return *keyboard; }
// The keyboard is not owned: it must outlive its use here.
void UseKeyboard(Keyboard* k) { keyboard = k ? k : &no_keys; }
void ResetScreen() { Screen() = TextScreen(); }

void LocalWrite(std::string_view text) { Screen().Write(text); }

void LocalWriteLn(std::string_view text) {
  TextScreen& local = Screen();
  local.Write(text);
  local.Write("\r\n");
}

void SysopNotice(std::string_view line) {
  LocalWriteLn(line);
  notice_sink->Line(line);
}

void SysopErrorLine(std::string_view line) { notice_sink->Line(line); }

void UseNoticeSink(NoticeSink* sink) { notice_sink = sink ? sink : &standard_error; }

}  // namespace platform
