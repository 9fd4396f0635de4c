// The keyboard of the host terminal: standard input, read through the terminal view when
// the view has it, in raw mode of its own when the run is headless, and not at all when
// standard input is no terminal (or is the caller's link).
#pragma once

#include <termios.h>
#include <time.h>

#include <cstdint>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace platform {

class HostKeyboard final : public Keyboard {
 public:
  HostKeyboard() = default;
  HostKeyboard(const HostKeyboard&) = delete;
  HostKeyboard& operator=(const HostKeyboard&) = delete;
  ~HostKeyboard() override { Stop(); }

  // Chooses where keys come from; after terminal_view::Start().
  void Start();
  // Standard input's modes as they were found; safe to call twice.
  void Stop();
  // Around a child program: standard input in its own modes meanwhile.
  void Suspend() override;
  void Resume() override;

  // Brings the sysop's screen up to date (a door asking for a key waits for one), then
  // reads what arrived; never blocks. A door that asks after every block of a long output
  // finds the terminal looked at every few milliseconds only, or at once after a wake.
  bool KeyPressed() override;
  // A byte; an extended key is 0, then its scan code on the next call.
  uint8_t ReadKey() override;

  // The descriptor a waiting door polls for keys; -1 when no keys can come.
  int WaitDescriptor() const override;
  // Keys are already read and waiting: the door must not sleep.
  bool Buffered() const override { return decoder_.Ready(); }
  // The longest a waiting door may sleep before KeyPressed() must be asked again (a held
  // Esc becomes a lone one): 0 when keys are waiting, -1 for no limit.
  int PollTimeoutMs() const override;
  // The terminal hung up under the door: its keys are given up, and its modes with them.
  void InputGone() override;
  void InputWaiting() override { look_owed_ = true; }

 private:
  enum class Source { kNone, kView, kStandardInput };
  void LearnViewKeys();
  void TakeRawMode();
  void GiveBackModes();
  void Pump();

  Source source_ = Source::kNone;
  bool raw_ = false;
  termios found_modes_{};
  KeyDecoder decoder_;
  timespec last_input_{};
  timespec last_look_{};
  bool look_owed_ = true;
  unsigned view_serial_ = 0;
};

}  // namespace platform
