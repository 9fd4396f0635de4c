#include "sysop/sysop_functions.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <vector>

#include "ansi/ansi_display.h"
#include "ansi/display_beside.h"
#include "door/drop_files.h"
#include "door/exit_info.h"
#include "door/ways_out.h"
#include "editor/field_editor.h"
#include "platform/byte_file.h"
#include "platform/console_socket.h"
#include "platform/environment.h"
#include "platform/fossil_driver.h"
#include "platform/local_console.h"
#include "platform/number_text.h"
#include "platform/pc_codes.h"
#include "platform/terminal_view.h"
#include "sysop/lockout.h"
#include "sysop/art_file.h"
#include "term/dual_output.h"
#include "term/key_input.h"
#include "term/paging.h"
#include "term/screen_shadow.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace sysop {

// The terminal's output, paging, keys and screen shadows, which every function here drives.
using term::CheckTime, term::CurBack, term::CurFore, term::DisablePaging, term::DoorClrScr, term::DoorGetKey,
    term::DoorGotoXY, term::DoorWhereX, term::DoorWhereY, term::DoorWrite, term::DoorWriteLn, term::DrawStatusLine,
    term::EnablePaging, term::HotKeysOn, term::LocalEchoOff, term::RedrawScreen, term::SaveScreen, term::SetBack,
    term::SetFore, term::PagingOn, term::CountLine;

namespace {

constexpr uint8_t kShellBuffer = 2, kFileBuffer = 3, kSecurityBuffer = 4;
namespace colour = platform::colour;
constexpr uint8_t kBorder = colour::kLightBlue, kBoxBack = colour::kBlue, kTitle = colour::kWhite,
                  kFieldFore = colour::kLightCyan, kFieldBack = colour::kCyan;
constexpr size_t kBlock = 80;
// Without paging, a block may be as long as the driver's transmit buffer takes at once, up
// to this: it goes out as quickly as 80 bytes would, and keys are still looked for after
// every block a few microseconds apart.
constexpr size_t kLongBlock = 4096;
constexpr std::string_view kShellGreeting = "Type EXIT to get back to door...";

// Where the visit stood when a function took the screen over.
struct Remembered {
  uint8_t x, y, fore, back, attribute;
};

Remembered Remember() {
  return {DoorWhereX(), DoorWhereY(), CurFore, CurBack, platform::Screen().Attribute()};
}

// Screen, cursor and colours back as they were, and the status line (which also puts the
// door's window back).
void Restore(const Remembered& r, bool local_only, uint8_t buffer) {
  platform::Screen().SetAttribute(r.attribute);
  SetBack(r.back);
  SetFore(r.fore);
  RedrawScreen(local_only, buffer);
  platform::Screen().SetAttribute(r.attribute);
  DoorGotoXY(r.x, r.y);
  SetBack(r.back);
  SetFore(r.fore);
  DrawStatusLine();
}

// Sysop-only drawing in the box colours.
void Draw(uint8_t fore, std::string_view text) {
  platform::TextScreen& screen = platform::Screen();
  screen.SetAttribute(static_cast<uint8_t>((kBoxBack << 4) | fore));
  screen.Write(text);
}

void DrawAt(int x, int y, uint8_t fore, std::string_view text) {
  platform::Screen().GotoXY(x, y);
  Draw(fore, text);
}

std::string Rule(size_t n) { return std::string(n, '\xC4'); }

// A line of the box: its ends around a rule.
std::string BoxLine(char left, size_t rule, char right) {
  std::string line(1, left);
  line.append(rule, '\xC4');
  if (right != 0) line += right;
  return line;
}

// The interpreter: COMSPEC, or SHELL, or the system's shell.
std::string CommandInterpreter() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::string value = platform::GetDosEnv(name);
    if (!value.empty()) return value;
  }
  return "/bin/sh";
}

// Runs the interpreter with the terminal in its normal mode; its exit code and a failure to
// start it are not looked at.
void RunInterpreter(std::string_view command, std::string_view greeting) {
  std::string shell = CommandInterpreter();
  std::string line(command);
  // The door looks at nothing while the shell runs: what it sent the caller goes out now.
  platform::Fossil().PushOutput();
  platform::Keys().Suspend();
  platform::terminal_view::Suspend();
  // The local screen is cleared with the greeting on it, but not drawn while the shell has
  // the terminal: the terminal itself is cleared and given the greeting, so that the shell
  // does not start over the door's screen.
  if (!greeting.empty() && platform::terminal_view::Active()) {
    platform::terminal_view::ClearSuspended();
    std::string text = std::string(greeting) + "\r\n";
    if (::write(platform::terminal_view::Descriptor(), text.data(), text.size()) < 0) {
      // Nothing to do: the shell starts all the same.
    }
  }
  // An attached console runs the shell itself: only in its own session can the shell have
  // job control on that terminal.
  if (platform::console_socket::RunShell(line)) {
    platform::terminal_view::Resume();
    platform::Keys().Resume();
    return;
  }
  // With the terminal in its normal mode, Ctrl+C and Ctrl+\ reach the door as well as the
  // shell; they are the shell's to act on, and must not end the visit unwritten.
  struct sigaction ignore {}, interrupt_before {}, quit_before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &interrupt_before);
  sigaction(SIGQUIT, &ignore, &quit_before);
  pid_t child = fork();
  if (child == 0) {
    // The door's own ignoring of a broken pipe or a size limit, and any signals it holds
    // back, are not the shell's: its pipelines end as they would anywhere else.
    for (int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A command goes to the host's shell as -c: the interpreters here take that, not /C.
    if (line.empty()) execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    else execl(shell.c_str(), shell.c_str(), "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &interrupt_before, nullptr);
  sigaction(SIGQUIT, &quit_before, nullptr);
  platform::terminal_view::Resume();
  platform::Keys().Resume();
}

bool In(std::string_view keys, uint8_t key) { return keys.find(static_cast<char>(key)) != std::string_view::npos; }

// A security entry as a number: not a number is 0, more than a word holds is 65535.
uint16_t SecurityValue(const std::string& text) {
  uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return 65535;
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return static_cast<uint16_t>(std::min<uint32_t>(value, 65535));
}

// The file in blocks of 80 bytes, read from the disk in large pieces so that a long file
// costs few system calls. A piece holds whole blocks and is filled to its end, so that only
// the file's last block can be short: every other one counts as a line of the paging. The
// blocks end where the shown part of the file ends.
class BlockReader {
 public:
  BlockReader(platform::ByteFile& file, uint64_t length)
      : file_(file), buffer_(819 * kBlock), left_(length) {}
  // The next block of at most `most` bytes; empty at the end of the file or after a read
  // error.
  std::string_view Next(size_t most) {
    if (next_ == filled_) Refill();
    size_t n = std::min(most, filled_ - next_);
    std::string_view block(reinterpret_cast<const char*>(buffer_.data()) + next_, n);
    next_ += n;
    return block;
  }
  platform::ByteFile& File() const { return file_; }
  // Where in the file a block that Next gave begins.
  uint64_t OffsetOf(std::string_view block) const {
    return read_before_ + static_cast<uint64_t>(block.data() - reinterpret_cast<const char*>(buffer_.data()));
  }

 private:
  void Refill() {
    read_before_ += filled_;
    next_ = filled_ = 0;
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), left_));
    while (filled_ < piece) {
      size_t got = 0;
      if (file_.Read(std::span(buffer_).subspan(filled_, piece - filled_), got) != 0 || got == 0) break;
      filled_ += got;
    }
    left_ -= filled_;
  }

  platform::ByteFile& file_;
  std::vector<uint8_t> buffer_;
  uint64_t read_before_ = 0;  // bytes of the file before the buffer's
  size_t next_ = 0, filled_ = 0;
  uint64_t left_;
};

// How much of the file of `size` bytes is shown: without the description record art tools
// put at its end, or all of it, as far as it goes, when it has none.
uint64_t ShownLength(platform::ByteFile& file, uint64_t size) {
  constexpr uint64_t kAll = UINT64_MAX;
  std::vector<uint8_t> tail(static_cast<size_t>(std::min<uint64_t>(size, art_file::kTailSize)));
  size_t got = 0;
  if (file.ReadAt(size - tail.size(), tail, got) != 0 || got != tail.size()) return kAll;
  uint64_t shown = art_file::ShownLength(tail, size);
  return shown == size ? kAll : shown;
}

// The file's bytes to both sides: the local screen through the ANSI interpreter, the caller
// unchanged. They are not counted for the paging here: the display counts its blocks
// itself, so that the prompt never lands inside one of the file's sequences. Without
// paging nothing in the display's loop looks at the local screen, which is then drawn
// beside the sending, from the file itself when it can be read again where the bytes are
// (a regular file).
void SendFileBytes(std::string_view bytes, BlockReader& blocks, bool rereadable) {
  if (PagingOn || !rereadable) ansi::AnsiDisplay(bytes);
  else ansi::AnsiDisplayBeside(bytes, blocks.File(), blocks.OffsetOf(bytes));
  const bool paging = PagingOn;
  PagingOn = false;
  LocalEchoOff = true;
  DoorWrite(bytes);
  PagingOn = paging;
}

// A block that was sent counts as a line as any text does that reaches past column 80.
bool CountsAsLine(size_t length) { return PagingOn && DoorWhereX() + length > 80; }

// The file display's next block: 80 bytes with paging, which counts lines by them, or on a
// link whose transmit buffer has less room; else as much as the room, up to kLongBlock.
size_t BlockLength() {
  if (PagingOn || !door::Session.RemoteActive) return kBlock;
  return std::clamp(platform::FossilWindow().Room(), kBlock, kLongBlock);
}

}  // namespace

void DosShell(std::string_view command) {
  Remembered r{};
  if (command.empty()) {
    r = Remember();
    SaveScreen(kShellBuffer);
    platform::TextScreen& screen = platform::Screen();
    screen.SetWindow(1, 1, 80, 25);
    screen.SetForeground(colour::kWhite);
    screen.ClearWindow();
    platform::LocalWriteLn(kShellGreeting);
  }
  RunInterpreter(command, command.empty() ? kShellGreeting : "");
  if (!command.empty()) return;
  platform::Screen().ClearWindow();
  Restore(r, true, kShellBuffer);
}

void SetUserSecurity() {
  Remembered r = Remember();
  SaveScreen(kSecurityBuffer);
  DrawAt(32, 10, kBorder, "\xDA ");
  Draw(kTitle, "UserSecurity ");
  Draw(kBorder, "\xC4\xBF");
  DrawAt(32, 11, kBorder, BoxLine('\xC0', 15, '\xD9'));
  DrawAt(32, 12, kBorder, BoxLine('\xDA', 15, '\xBF'));
  DrawAt(32, 13, kBorder, "\xB3" + std::string(15, ' ') + "\xB3");
  DrawAt(32, 14, kBorder, BoxLine('\xC0', 15, '\xD9'));
  platform::Screen().GotoXY(32, 15);
  std::string current = platform::NumberText(door::ExitInfoSecurity());
  editor::EditCaseMode = editor::kCaseDigits;
  std::string entry = editor::EditField(current, 38, 13, 5, static_cast<uint8_t>(current.size() + 1), kFieldFore,
                                        kFieldBack);
  uint16_t security = SecurityValue(entry);
  door::SetExitInfoSecurity(security);
  if (security == 0) DoorLockout();
  platform::Screen().ClearWindow();
  Restore(r, true, kSecurityBuffer);
}

void DisplayFile() {
  Remembered r = Remember();
  platform::TextScreen& screen = platform::Screen();
  const int columns = screen.Columns();
  const bool colour = screen.Colour();
  const platform::CursorShape shape = screen.GetCursorShape();
  SaveScreen(kFileBuffer);
  DrawAt(1, 11, kBorder, BoxLine('\xDA', 6, 0));
  Draw(kTitle, "Enter Filename To Display");
  Draw(kBorder, Rule(47) + '\xBF');
  DrawAt(1, 12, kBorder, "\xB3");
  DrawAt(80, 12, kBorder, "\xB3");
  DrawAt(1, 13, kBorder, BoxLine('\xC0', 78, '\xD9'));
  editor::EditCaseMode = editor::kCaseUpper;
  std::string name = editor::EditField("", 2, 12, 78, 1, kFieldFore, kFieldBack);
  SetFore(colour::kWhite);
  SetBack(colour::kBlack);
  DoorClrScr();
  EnablePaging(20, colour::kLightRed);
  char stop_key = 0;
  ShowFile(name, "S", "P", stop_key);
  DisablePaging();
  SetFore(colour::kWhite);
  SetBack(colour::kBlack);
  DoorWriteLn("");
  DoorWrite("Press any key to Continue");
  HotKeysOn = false;
  DoorGetKey();
  HotKeysOn = true;
  // The file may have switched the console to another mode; the door's screen comes back
  // in its own.
  if (screen.Columns() != columns || screen.Colour() != colour) {
    screen.SetMode(columns, colour);
    screen.SetCursorShape(shape);
  }
  DoorClrScr();
  Restore(r, false, kFileBuffer);
}

void ShowFile(std::string_view name, std::string_view stop_keys, std::string_view pause_keys, char& stop_key) {
  if (name.empty()) return;
  platform::ByteFile file;
  if (file.Open(name) != 0) {
    platform::SysopNotice("Error: " + std::string(name) + " not found");
    return;
  }
  // A file whose size cannot be known (a pipe) is shown as far as it goes, and cannot be
  // read again where its blocks are.
  uint64_t size = 0;
  const bool rereadable = file.Size(size) == 0;
  BlockReader blocks(file, rereadable ? ShownLength(file, size) : UINT64_MAX);
  art_file::CodeTracker codes(door::Session.AvatarMode);
  // However the display ends, its text is on the local screen when it has, and before the
  // file is closed.
  struct DrawnAtTheEnd {
    ~DrawnAtTheEnd() { ansi::FinishDisplayBeside(); }
  } drawn_at_the_end;
  // Blocks sent whose line is not counted yet: they ended inside a sequence, whose rest
  // goes out before the prompt can come.
  int held = 0;
  for (;;) {
    std::string_view block = blocks.Next(BlockLength());
    const size_t length = block.size();
    if (held > 0) {
      const size_t rest = codes.TakeRestOfSequence(block);
      if (rest > 0) SendFileBytes(block.substr(0, rest), blocks, rereadable);
      block.remove_prefix(rest);
      if (!codes.InSequence() || length == 0) {
        for (; held > 0; --held) {
          if (PagingOn) CountLine();
        }
      }
    }
    // Without paging no prompt can come (paging never comes back on during the display),
    // and the file runs at full speed: where its sequences end no longer matters.
    if (PagingOn) codes.Take(block);
    if (!block.empty() || length == 0) SendFileBytes(block, blocks, rereadable);
    if (CountsAsLine(length)) {
      if (codes.InSequence() && length != 0) ++held;
      else CountLine();
    }
    if (length == 0) break;
    if (!stop_keys.empty() && CheckTime()) {
      uint8_t key = platform::UpperAZ(DoorGetKey());
      if (In(stop_keys, key)) {
        stop_key = static_cast<char>(key);
        break;
      }
      if (In(pause_keys, key)) {
        while (!CheckTime()) {
        }
        DoorGetKey();
      }
      // A warning or a hot key during the check may have cleared it.
      LocalEchoOff = true;
    }
  }
  LocalEchoOff = false;
  ansi::FinishDisplayBeside();
  file.Close();
}

}  // namespace sysop
