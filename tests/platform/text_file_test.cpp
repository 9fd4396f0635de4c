#include "platform/text_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "scoped_directory.h"
#include "support/test_support.h"

namespace {

using test_support::FileExists;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Processes that each append `entries` entries to the file at once; a child's exit code
// says whether every append succeeded.
std::vector<pid_t> StartWriters(int writers, int entries, const std::string& dos_path,
                                const std::function<std::string(int, int)>& entry) {
  std::vector<pid_t> children;
  for (int writer = 0; writer < writers; ++writer) {
    pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      int failures = 0;
      for (int index = 0; index < entries; ++index) {
        if (platform::AppendTextEntry(dos_path, entry(writer, index)) != platform::kDosOk) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  return children;
}

// A size limit for files this process writes, with SIGXFSZ ignored so that a write past
// it fails instead of ending the test; both as they were again at the end of the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

class TextFileTest : public ::testing::Test {
 protected:
  std::string Dos(const std::string& name) const { return dir_.path() + "\\" + name; }
  TempDir dir_;
};

TEST_F(TextFileTest, ReadFirstLineEndsAtTheFirstLineEnd) {
  struct Case {
    const char* name;
    std::string content;
    std::string line;
  };
  const Case cases[] = {
      {"CR LF", "Browsing files\r\nsecond\r\n", "Browsing files"},
      {"LF", "Browsing files\nsecond", "Browsing files"},
      {"CR", "Browsing files\rsecond", "Browsing files"},
      {"no line end", "Browsing files", "Browsing files"},
      {"empty file", "", ""},
      {"empty first line", "\r\nsecond\r\n", ""},
      {"1Ah ends the text", "Chatting\x1A" "garbage\r\n", "Chatting"},
      {"1Ah alone", "\x1A", ""},
      {"exactly 255", std::string(255, 'a') + "\r\n", std::string(255, 'a')},
      {"longer than 255", std::string(256, 'a') + "b\r\n", std::string(255, 'a')},
      {"longer than a read", std::string(1500, 'c'), std::string(255, 'c')},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "USERDOES.3", c.content);
    std::string line = "stale";
    EXPECT_EQ(platform::ReadFirstLine(Dos("userdoes.3"), line), platform::kDosOk) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
  }
}

TEST_F(TextFileTest, ReadFirstLineReportsFilesThatCannotBeRead) {
  mkdir((dir_ / "FOLDER").c_str(), 0755);
  std::string line = "stale";
  EXPECT_EQ(platform::ReadFirstLine(Dos("USERDOES.9"), line), platform::kDosFileNotFound);
  EXPECT_EQ(line, "");
  EXPECT_EQ(platform::ReadFirstLine(Dos("NODIR\\USERDOES.9"), line), platform::kDosPathNotFound);
  EXPECT_EQ(platform::ReadFirstLine(Dos("FOLDER"), line), platform::kDosAccessDenied);
}

TEST_F(TextFileTest, AppendCutsAtTheFirst1AhOfTheLast128Bytes) {
  const std::string entry = "\r\n * Message from Sysop:\r\nHello\r\n";
  const std::string tail127(127, 't');
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"plain text", "Line one\r\n", "Line one\r\n" + entry},
      {"1Ah at the end", "Line one\r\n\x1A", "Line one\r\n" + entry},
      {"two 1Ah in the tail", "ab\x1A" "cd\x1A", "ab" + entry},
      {"1Ah as the 128th byte from the end", "head\x1A" + tail127, "head" + entry},
      {"1Ah before the last 128 bytes", "head\x1A" "t" + tail127, "head\x1A" "t" + tail127 + entry},
      {"early 1Ah kept, late one cut", "a\x1A" + std::string(200, 'b') + "\x1A" "c",
       "a\x1A" + std::string(200, 'b') + entry},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "NODE5.RA", c.before);
    EXPECT_EQ(platform::AppendTextEntry(Dos("node5.ra"), entry), platform::kDosOk) << c.name;
    EXPECT_EQ(ReadFile(dir_ / "NODE5.RA"), c.after) << c.name;
  }
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"NODE5.RA"});
}

TEST_F(TextFileTest, AppendCreatesAMissingFileWithTheDoorsSpelling) {
  std::string big(200000, 'x');
  EXPECT_EQ(platform::AppendTextEntry(Dos("NODE7.RA"), "first\r\n"), platform::kDosOk);
  EXPECT_EQ(platform::AppendTextEntry(Dos("NODE7.RA"), big), platform::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "NODE7.RA"), "first\r\n" + big);
  EXPECT_EQ(platform::AppendTextEntry(Dos("NODIR\\NODE7.RA"), "x"), platform::kDosPathNotFound);
}

// The file may grow by only part of the entry (a full disk, a size limit): the append fails
// and leaves the file as it was, so nothing later is glued to half an entry.
TEST_F(TextFileTest, AppendThatCannotWriteItAllLeavesNoPartOfIt) {
  const std::string before(900, 'o');
  WriteFile(dir_ / "NODE5.RA", before + "\x1A");
  int error = 0;
  {
    FileSizeLimit small(1024);
    ASSERT_TRUE(small.ok());
    error = platform::AppendTextEntry(Dos("node5.ra"), std::string(362, 'n'));
  }
  EXPECT_NE(error, platform::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "NODE5.RA"), before);
  EXPECT_EQ(platform::AppendTextEntry(Dos("node5.ra"), "next\r\n"), platform::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "NODE5.RA"), before + "next\r\n");
}

// A message to a line with no NODE file, on a full disk: a file left behind empty would be
// shown to that line's user as an empty message. One that was there already stays.
TEST_F(TextFileTest, AppendThatCreatedTheFileAndWroteNothingRemovesIt) {
  WriteFile(dir_ / "NODE4.RA", "");
  int created_error = 0, found_error = 0;
  {
    FileSizeLimit none(0);
    ASSERT_TRUE(none.ok());
    created_error = platform::AppendTextEntry(Dos("NODE3.RA"), "Hello\r\n");
    found_error = platform::AppendTextEntry(Dos("NODE4.RA"), "Hello\r\n");
  }
  EXPECT_NE(created_error, platform::kDosOk);
  EXPECT_NE(found_error, platform::kDosOk);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"NODE4.RA"});
  EXPECT_EQ(ReadFile(dir_ / "NODE4.RA"), "");
}

// Twenty lines append at once to one message file; every entry must arrive whole and once.
TEST_F(TextFileTest, ConcurrentAppendsNeitherLoseNorInterleaveEntries) {
  constexpr int kWriters = 20;
  constexpr int kEntries = 50;
  auto entry_text = [](int writer, int index) {
    std::string id = std::to_string(writer) + "/" + std::to_string(index);
    return "\r\n<" + id + "> * Message from line " + std::to_string(writer) + ":\r\n" +
           std::string(60 + (writer * 7 + index) % 90, static_cast<char>('a' + writer % 26)) + "\r\n</" + id +
           ">\x1A";
  };
  WriteFile(dir_ / "NODE1.RA", "Old entry\r\n\x1A");
  std::vector<pid_t> children = StartWriters(kWriters, kEntries, Dos("node1.ra"), entry_text);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Each entry ends in 1Ah, which the next append cuts: the file is the old text and every
  // entry without its mark, but for the mark of the very last one.
  std::string content = ReadFile(dir_ / "NODE1.RA");
  ASSERT_TRUE(content.starts_with("Old entry\r\n"));
  ASSERT_TRUE(content.ends_with(">\x1A"));
  std::string rest = content.substr(11, content.size() - 12);
  std::map<std::string, int> seen;
  size_t at = 0;
  while (at < rest.size()) {
    size_t open_end = rest.find('>', at);
    ASSERT_NE(open_end, std::string::npos) << "at " << at;
    std::string id = rest.substr(at + 3, open_end - at - 3);
    size_t slash = id.find('/');
    ASSERT_NE(slash, std::string::npos) << id;
    std::string expected = entry_text(std::stoi(id.substr(0, slash)), std::stoi(id.substr(slash + 1)));
    expected.pop_back();
    ASSERT_EQ(rest.compare(at, expected.size(), expected), 0) << "entry " << id << " is not whole";
    ++seen[id];
    at += expected.size();
  }
  EXPECT_EQ(seen.size(), size_t{kWriters * kEntries});
  for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
}

// The BBS on the receiving line shows the file and deletes it while other lines append.
// An appender that opened the file just before it was deleted must not write into the
// deleted file: every entry is either shown or still in the file afterwards.
TEST_F(TextFileTest, AppendsRacingTheReaderThatDeletesTheFileAreNeverLost) {
  constexpr int kWriters = 6;
  constexpr int kEntries = 150;
  const std::string path = dir_ / "NODE2.RA";
  std::vector<pid_t> children = StartWriters(kWriters, kEntries, Dos("NODE2.RA"), [](int writer, int index) {
    return "<" + std::to_string(writer) + "/" + std::to_string(index) + ">";
  });
  std::string shown;
  auto show_and_delete = [&] {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    flock(fd, LOCK_EX);
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
    unlink(path.c_str());
    close(fd);
  };
  size_t running = children.size();
  while (running > 0) {
    show_and_delete();
    int status = 0;
    pid_t done = waitpid(-1, &status, WNOHANG);
    if (done > 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      --running;
    }
  }
  show_and_delete();
  std::map<std::string, int> seen;
  for (size_t at = shown.find('<'); at != std::string::npos; at = shown.find('<', at + 1)) {
    ++seen[shown.substr(at + 1, shown.find('>', at) - at - 1)];
  }
  EXPECT_EQ(seen.size(), size_t{kWriters * kEntries});
  for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
}

TEST_F(TextFileTest, ReplaceKeepsTheExistingNameAndLeavesNoTemporaryFile) {
  WriteFile(dir_ / "USERDOES.3", "A much longer old activity text\r\n");
  EXPECT_EQ(platform::ReplaceTextFile(Dos("userdoes.3"), "Checking who is online\r\n"), platform::kDosOk);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"USERDOES.3"});
  EXPECT_EQ(ReadFile(dir_ / "USERDOES.3"), "Checking who is online\r\n");

  EXPECT_EQ(platform::ReplaceTextFile(Dos("userdoes.4"), ""), platform::kDosOk);
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"USERDOES.3", "userdoes.4"}));
  EXPECT_EQ(ReadFile(dir_ / "userdoes.4"), "");

  EXPECT_EQ(platform::ReplaceTextFile(Dos("NODIR\\USERDOES.3"), "x"), platform::kDosPathNotFound);
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"USERDOES.3", "userdoes.4"}));
}

// A door killed between writing its temporary file and the rename leaves it; the next
// write of that activity file takes it over instead of leaving it for ever.
TEST_F(TextFileTest, ReplaceTakesOverWhatAKilledWriterOfTheSameFileLeft) {
  WriteFile(dir_ / "USERDOES.3", "Old text\r\n");
  for (int visit = 0; visit < 3; ++visit) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Stopped in the middle: the rename never comes, as with a kill between the two.
      rlimit small{10, 10}, no_core{0, 0};
      signal(SIGXFSZ, SIG_DFL);
      setrlimit(RLIMIT_CORE, &no_core);
      setrlimit(RLIMIT_FSIZE, &small);
      platform::ReplaceTextFile(Dos("userdoes.3"), std::string(100, 'k'));
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was to be killed inside its write";
  }
  EXPECT_EQ(Entries(dir_.path()).size(), 2u) << "one leftover, whatever the number of kills";
  EXPECT_EQ(platform::ReplaceTextFile(Dos("USERDOES.3"), "In the door\r\n"), platform::kDosOk);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"USERDOES.3"});
  EXPECT_EQ(ReadFile(dir_ / "USERDOES.3"), "In the door\r\n");
}

// Writers that share the temporary name take turns: a reader only ever sees one whole text.
TEST_F(TextFileTest, ConcurrentReplacesOfOneFileNeverMixTheirTexts) {
  constexpr int kWriters = 6;
  constexpr int kRounds = 200;
  WriteFile(dir_ / "USERDOES.9", std::string(3000, 'a'));
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      int failures = 0;
      std::string text(3000 + writer * 700, static_cast<char>('b' + writer));
      for (int round = 0; round < kRounds; ++round) {
        if (platform::ReplaceTextFile(Dos("USERDOES.9"), text) != platform::kDosOk) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  std::vector<std::string> mixed;
  for (bool running = true; running;) {
    std::string now = ReadFile(dir_ / "USERDOES.9");
    bool whole = !now.empty() && now.find_first_not_of(now[0]) == std::string::npos &&
                 (now[0] == 'a' ? now.size() == 3000 : now.size() == 3000 + static_cast<size_t>(now[0] - 'b') * 700);
    if (!whole && mixed.size() < 3) mixed.push_back(now.substr(0, 40) + "... " + std::to_string(now.size()));
    running = false;
    for (pid_t child : children) running = running || waitpid(child, nullptr, WNOHANG) == 0;
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
  }
  EXPECT_EQ(mixed, std::vector<std::string>{});
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"USERDOES.9"});
}

TEST_F(TextFileTest, ReplaceInTheCurrentDirectory) {
  platform_test::ScopedCurrentDirectory inside(dir_.path());
  EXPECT_EQ(platform::ReplaceTextFile("USERDOES.2", "In the door\r\n"), platform::kDosOk);
  EXPECT_EQ(platform::ReplaceTextFile("userdoes.2", "Still in the door\r\n"), platform::kDosOk);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"USERDOES.2"});
  EXPECT_EQ(ReadFile(dir_ / "USERDOES.2"), "Still in the door\r\n");
}

TEST_F(TextFileTest, ReplacedFileIsReadableByOthersAsTheUmaskAllows) {
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    mode_t saved = umask(mask);
    int error = platform::ReplaceTextFile(Dos("USERDOES.5"), "x");
    umask(saved);
    ASSERT_EQ(error, platform::kDosOk);
    struct stat info;
    ASSERT_EQ(stat((dir_ / "USERDOES.5").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
  }
}

TEST_F(TextFileTest, DeleteFindsTheFileAndReportsAMissingOne) {
  WriteFile(dir_ / "USERDOES.3", "x");
  EXPECT_EQ(platform::DeleteDosFile(Dos("userdoes.3")), platform::kDosOk);
  EXPECT_FALSE(FileExists(dir_ / "USERDOES.3"));
  EXPECT_EQ(platform::DeleteDosFile(Dos("userdoes.3")), platform::kDosFileNotFound);
  EXPECT_EQ(platform::DeleteDosFile(Dos("NODIR\\USERDOES.3")), platform::kDosPathNotFound);
}

}  // namespace
