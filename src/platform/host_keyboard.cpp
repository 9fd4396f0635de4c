#include "platform/host_keyboard.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/console_protocol.h"
#include "platform/console_socket.h"
#include "platform/terminal_restore.h"
#include "platform/terminal_view.h"

namespace platform {
namespace {

// The Ctrl keys that terminfo knows only by these extended names.
struct NamedKey {
  const char* name;
  uint8_t scan_code;
};
constexpr std::array<NamedKey, 6> kNamedKeys = {{
    {"kLFT5", scan::kCtrlLeft},
    {"kRIT5", scan::kCtrlRight},
    {"kHOM5", scan::kCtrlHome},
    {"kEND5", scan::kCtrlEnd},
    {"kPRV5", scan::kCtrlPgUp},
    {"kNXT5", scan::kCtrlPgDn},
}};

// How often a door busy with output looks at the terminal: a hot key acts within a few
// milliseconds, and the terminal is not asked after every block. The coarse clock costs
// next to nothing to read and moves on every few milliseconds (the kernel's tick).
constexpr long kLookIntervalMs = 2;

long CoarseMillisecondsSince(const timespec& then) {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return (now.tv_sec - then.tv_sec) * 1000L + (now.tv_nsec - then.tv_nsec) / 1'000'000L;
}

long MillisecondsSince(const timespec& then) {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - then.tv_sec) * 1000L + (now.tv_nsec - then.tv_nsec) / 1'000'000L;
}

}  // namespace

void HostKeyboard::Start() {
  if (source_ != Source::kNone) return;
  if (terminal_view::ReadsKeys()) {
    source_ = Source::kView;
    LearnViewKeys();
    return;
  }
  if (!isatty(STDIN_FILENO) || terminal_view::IsCallersLink(STDIN_FILENO) ||
      terminal_view::InBackgroundOf(STDIN_FILENO)) {
    return;
  }
  if (tcgetattr(STDIN_FILENO, &found_modes_) != 0) return;
  source_ = Source::kStandardInput;
  TakeRawMode();
}

// The Ctrl keys of the view's terminal, which a console that attached brings with it.
void HostKeyboard::LearnViewKeys() {
  std::vector<std::pair<int, uint8_t>> codes;
  for (const NamedKey& key : kNamedKeys) {
    if (int code = terminal_view::NamedKeyCode(key.name); code != 0) codes.emplace_back(code, key.scan_code);
  }
  decoder_.SetNamedKeyCodes(std::move(codes));
  view_serial_ = terminal_view::Serial();
}

void HostKeyboard::Stop() {
  GiveBackModes();
  source_ = Source::kNone;
}

void HostKeyboard::Suspend() {
  // Keys already read from the terminal cannot be given back to the child that reads it
  // now. Kept, they would act in the door after it (an Enter typed for the shell would end
  // the visit, text in a chat would go to the caller), so they are dropped.
  decoder_.Flush();
  while (decoder_.Ready()) decoder_.Next();
  GiveBackModes();
}

void HostKeyboard::Resume() {
  look_owed_ = true;
  if (source_ == Source::kStandardInput && !raw_) TakeRawMode();
}

void HostKeyboard::TakeRawMode() {
  terminal_restore::Install();
  terminal_restore::KeepModes(terminal_restore::Holder::kKeyboard, STDIN_FILENO, found_modes_);
  termios raw = found_modes_;
  // Every key as a byte at once, nothing echoed, no signal keys; output left as it was.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A read returns at once with what is there, so reading never blocks.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  raw_ = true;
}

void HostKeyboard::GiveBackModes() {
  if (!raw_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &found_modes_);
  terminal_restore::ForgetModes(terminal_restore::Holder::kKeyboard);
  raw_ = false;
}

void HostKeyboard::Pump() {
  clock_gettime(CLOCK_MONOTONIC_COARSE, &last_look_);
  look_owed_ = false;
  bool arrived = false;
  if (terminal_view::OnConsole()) {
    // A console's terminal is read in place of standard input while it is attached; its
    // Ctrl-] is the console's own key and gives the terminal back.
    if (view_serial_ != terminal_view::Serial()) LearnViewKeys();
    for (int code = terminal_view::ReadKeyCode(); code >= 0; code = terminal_view::ReadKeyCode()) {
      if (code == console_protocol::kDetachKey) {
        decoder_.Flush();
        console_socket::Detach();
        break;
      }
      decoder_.Feed(code);
      arrived = true;
    }
  } else if (source_ == Source::kView) {
    for (int code = terminal_view::ReadKeyCode(); code >= 0; code = terminal_view::ReadKeyCode()) {
      decoder_.Feed(code);
      arrived = true;
    }
  } else if (raw_) {
    std::array<unsigned char, 64> bytes;
    ssize_t n;
    while ((n = ::read(STDIN_FILENO, bytes.data(), bytes.size())) > 0) {
      for (ssize_t i = 0; i < n; ++i) decoder_.Feed(bytes[static_cast<size_t>(i)]);
      arrived = true;
    }
  }
  if (arrived) {
    clock_gettime(CLOCK_MONOTONIC, &last_input_);
  } else if (decoder_.Partial() && MillisecondsSince(last_input_) >= kEscapeDelayMs) {
    decoder_.Flush();
  }
  if (decoder_.TakeResize()) terminal_view::DrawNow();
}

bool HostKeyboard::KeyPressed() {
  // A key check comes after every block of a long display: the view is kept up at its
  // bounded rate here, and drawn in full when the door goes to wait.
  terminal_view::DrawIfDue();
  if (!decoder_.Ready() && (look_owed_ || CoarseMillisecondsSince(last_look_) >= kLookIntervalMs)) Pump();
  return decoder_.Ready();
}

uint8_t HostKeyboard::ReadKey() {
  if (!decoder_.Ready()) Pump();
  return decoder_.Ready() ? decoder_.Next() : 255;
}

void HostKeyboard::InputGone() {
  if (terminal_view::OnConsole()) {  // the console's terminal hung up, not standard input
    console_socket::Detach();
    return;
  }
  if (raw_) terminal_restore::ForgetModes(terminal_restore::Holder::kKeyboard);
  raw_ = false;
  source_ = Source::kNone;
}

int HostKeyboard::WaitDescriptor() const {
  if (terminal_view::OnConsole()) return terminal_view::KeyDescriptor();
  return source_ == Source::kNone ? -1 : STDIN_FILENO;
}

int HostKeyboard::PollTimeoutMs() const {
  if (decoder_.Ready()) return 0;
  if (!decoder_.Partial()) return -1;
  long left = kEscapeDelayMs - MillisecondsSince(last_input_);
  return static_cast<int>(std::clamp(left, 1L, static_cast<long>(kEscapeDelayMs)));
}

}  // namespace platform
