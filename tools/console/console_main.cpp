// brindlecourt-console: the sysop's console for doors that run without a terminal.
//
//   brindlecourt-console        lists the lines that have a door running
//   brindlecourt-console N      attaches to line N: this terminal is that door's local screen
//                               and keyboard until Ctrl-] detaches
//
// The terminal goes to the door over the line's console socket, and the door draws on it
// and reads its keys itself; this program waits meanwhile, passes on size changes, runs the
// shell when the sysop asks the door for one, and gives the terminal back at the end.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_protocol.h"

namespace {

namespace protocol = platform::console_protocol;
using protocol::Type;

// A door that is busy (sending a long file) answers when it next waits; longer than this
// and it is taken for one that does not answer.
constexpr int kAnswerMs = 3000;
constexpr int kListAnswerMs = 1000;

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "brindlecourt-console: %s\n", text.c_str());
  std::exit(1);
}

std::optional<int> LineNumber(const char* text) {
  int line = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, line);
  if (text == end || error != std::errc() || stop != end || line < 0) return std::nullopt;
  return line;
}

// A connection to a socket; -1 with errno set when there is none.
int Connect(const std::string& path) {
  if (!protocol::PathFits(path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The next message within `ms`; false at the end of the connection, on nonsense or when the
// time is up (timed_out says which).
bool Await(int fd, int ms, protocol::Message& message, bool* timed_out = nullptr) {
  if (timed_out != nullptr) *timed_out = false;
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    int n = poll(&waiting, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && timed_out != nullptr) *timed_out = true;
    if (n <= 0) return false;
    int got = protocol::Receive(fd, message);
    if (message.fd >= 0) close(message.fd);
    if (got == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return got == 1;
  }
}

// ---- The list ---------------------------------------------------------------------------

int List() {
  std::string directory = protocol::Directory();
  std::vector<int> line_numbers;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (auto line = protocol::LineOfName(entry->d_name)) line_numbers.push_back(*line);
    }
    closedir(dir);
  }
  std::sort(line_numbers.begin(), line_numbers.end());
  std::vector<std::string> rows;
  for (int line : line_numbers) {
    int fd = Connect(protocol::SocketPath(directory, line));
    if (fd < 0) continue;  // a socket left by a door that ended
    protocol::Message answer;
    bool timed_out = false;
    char row[160];
    if (!protocol::Send(fd, Type::kList)) {
      std::snprintf(row, sizeof row, "%4d  (does not answer)", line);
    } else if (Await(fd, kListAnswerMs, answer, &timed_out) && answer.type == Type::kInfo) {
      bool attached = !answer.payload.empty() && answer.payload[0] == '\1';
      int minutes = protocol::NumberAt(answer.payload, 1);
      std::string caller = answer.payload.size() > 5 ? answer.payload.substr(5) : "";
      std::snprintf(row, sizeof row, "%4d  %-35.35s  %4d min  %s", line, caller.c_str(), minutes,
                    attached ? "attached" : "-");
    } else if (!timed_out && answer.type == Type::kRefused) {
      std::snprintf(row, sizeof row, "%4d  (a door of another user)", line);
    } else {
      std::snprintf(row, sizeof row, "%4d  (does not answer)", line);
    }
    close(fd);
    rows.emplace_back(row);
  }
  if (rows.empty()) {
    std::printf("No door is running (%s).\n", directory.c_str());
    return 0;
  }
  std::printf("Line  %-35s  Time left  Console\n", "Caller");
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  return 0;
}

// ---- Attached ---------------------------------------------------------------------------

volatile sig_atomic_t resized = 0;
void NoteResize(int) { resized = 1; }

struct Terminal {
  termios modes{};
  bool own_door = true;
  int line = 0;
};
Terminal terminal;

// The terminal as it was found; after a door that went without a word also out of its
// full-screen mode, which the door would have left itself.
void GiveBack(bool leave_full_screen) {
  if (leave_full_screen) {
    int error = 0;
    std::string leave = "\x1b[0m\x1b[?25h\x1b[?1049l";
    if (setupterm(nullptr, STDOUT_FILENO, &error) == OK) {
      leave.clear();
      for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        const char* value = tigetstr(name);
        if (value != nullptr && value != reinterpret_cast<const char*>(-1)) leave += value;
      }
    }
    if (::write(STDOUT_FILENO, leave.data(), leave.size()) < 0) {
      // The terminal is gone; there is nothing to give back.
    }
  }
  tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.modes);
}

// The shell the sysop asked the door for, on this terminal and in this session, so that it
// has job control; the door waits until it ends.
void RunShell(const std::string& command) {
  if (!terminal.own_door) {
    std::printf("The shell is not started for a door of another user.\r\n");
    std::fflush(stdout);
    sleep(2);
    return;
  }
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  struct sigaction ignore {}, interrupt_before {}, quit_before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &interrupt_before);
  sigaction(SIGQUIT, &ignore, &quit_before);
  pid_t child = fork();
  if (child == 0) {
    for (int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGWINCH, SIGTTOU}) signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (command.empty()) execl(shell, shell, "-i", static_cast<char*>(nullptr));
    else execl(shell, shell, "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // A shell with job control hands the terminal back as it leaves; one that died may not.
  tcsetpgrp(STDIN_FILENO, getpgrp());
  sigaction(SIGINT, &interrupt_before, nullptr);
  sigaction(SIGQUIT, &quit_before, nullptr);
}

int Attached(int fd) {
  sigset_t winch, before;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  sigprocmask(SIG_BLOCK, &winch, &before);
  struct sigaction action {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    int n = ppoll(&waiting, 1, nullptr, &before);
    if (resized) {
      resized = 0;
      protocol::Send(fd, Type::kResized);
    }
    if (n <= 0) continue;
    protocol::Message message;
    int got = protocol::Receive(fd, message);
    if (message.fd >= 0) close(message.fd);
    if (got == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got != 1) {
      GiveBack(true);
      std::printf("The door on line %d went away without saying how its visit ended.\n", terminal.line);
      return 1;
    }
    switch (message.type) {
      case Type::kRunShell:
        RunShell(message.payload);
        protocol::Send(fd, Type::kShellDone);
        break;
      case Type::kDetached:
        GiveBack(false);
        std::printf("Detached from line %d; the door goes on.\n", terminal.line);
        return 0;
      case Type::kEnded:
        GiveBack(false);
        std::printf("The door on line %d ended the visit with exit code %d.\n", terminal.line,
                    protocol::NumberAt(message.payload, 0));
        return 0;
      default:
        break;
    }
  }
}

int Attach(int line) {
  terminal.line = line;
  std::string path = protocol::SocketPath(protocol::Directory(), line);
  struct stat found {};
  if (lstat(path.c_str(), &found) != 0) {
    if (errno == ENOENT) Fail("no door is running on line " + std::to_string(line));
    Fail(path + ": " + std::strerror(errno));
  }
  if (!S_ISSOCK(found.st_mode)) Fail(path + " is not a door's console socket");
  terminal.own_door = found.st_uid == getuid();
  if (!terminal.own_door && getuid() != 0) Fail("the socket of line " + std::to_string(line) + " belongs to another user");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) Fail("attaching needs a terminal for input and output");
  int fd = Connect(path);
  if (fd < 0) {
    if (errno == ECONNREFUSED) Fail("no door is running on line " + std::to_string(line) + " (its socket is left from one that ended)");
    Fail("line " + std::to_string(line) + ": " + std::strerror(errno));
  }
  // The door gets a descriptor of its own for the terminal, open for reading and writing.
  const char* name = ttyname(STDIN_FILENO);
  int tty = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (tty < 0) tty = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (tcgetattr(STDIN_FILENO, &terminal.modes) != 0) Fail(std::string("the terminal: ") + std::strerror(errno));
  const char* type = std::getenv("TERM");
  if (!protocol::Send(fd, Type::kAttach, type != nullptr && *type != '\0' ? type : "vt100", tty)) {
    Fail("line " + std::to_string(line) + " did not take the request");
  }
  close(tty);
  protocol::Message answer;
  bool timed_out = false;
  if (!Await(fd, kAnswerMs, answer, &timed_out)) {
    GiveBack(false);
    Fail(timed_out ? "line " + std::to_string(line) + " does not answer" : "the door on line " + std::to_string(line) + " hung up");
  }
  switch (answer.type) {
    case Type::kAttached: return Attached(fd);
    case Type::kBusy: Fail("line " + std::to_string(line) + " already has a console attached");
    case Type::kRefused: Fail("line " + std::to_string(line) + " refuses a console of this user");
    case Type::kError: Fail("line " + std::to_string(line) + ": " + answer.payload);
    default: Fail("line " + std::to_string(line) + " answered with something else than a console socket says");
  }
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc == 1) return List();
  std::optional<int> line = argc == 2 ? LineNumber(argv[1]) : std::nullopt;
  if (!line) {
    std::fprintf(stderr, "usage: brindlecourt-console [LINE]\n"
                         "  with no line, lists the lines that have a door running;\n"
                         "  with one, attaches to it (Ctrl-] detaches)\n");
    return 1;
  }
  return Attach(*line);
}
