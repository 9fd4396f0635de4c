#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/pc_codes.h"

namespace platform {
namespace {

constexpr char kEndOfFile = 0x1A;
constexpr size_t kEofSearch = 128;

// Closes the descriptor when the operation leaves, whichever way.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports a failure of the close itself.
  int Close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 || errno == EINTR ? kDosOk : DosErrorFromErrno(errno, FileOp::kClose);
  }

 private:
  int fd_;
};

int WriteAll(int fd, std::string_view data, off_t offset) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? DosErrorFromErrno(errno, FileOp::kWrite) : kDosWriteFault;
    done += static_cast<size_t>(n);
  }
  return kDosOk;
}

int LockExclusive(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno, FileOp::kWrite);
  }
  return kDosOk;
}

// Whether the open file is still the one the path names.
bool StillNamedBy(int fd, const std::string& path) {
  struct stat open_file, named;
  return fstat(fd, &open_file) == 0 && stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// The length the file keeps: cut at the first 1Ah among its last 128 bytes.
int LengthAfterEofCut(int fd, off_t& length, off_t& size) {
  struct stat info;
  if (fstat(fd, &info) != 0) return DosErrorFromErrno(errno, FileOp::kRead);
  size = length = info.st_size;
  off_t start = std::max<off_t>(0, length - static_cast<off_t>(kEofSearch));
  std::array<char, kEofSearch> tail;
  size_t wanted = static_cast<size_t>(length - start);
  ssize_t n;
  do {
    n = ::pread(fd, tail.data(), wanted, start);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return DosErrorFromErrno(errno, FileOp::kRead);
  auto end = tail.begin() + n;
  auto mark = std::find(tail.begin(), end, kEndOfFile);
  if (mark != end) length = start + (mark - tail.begin());
  return kDosOk;
}

}  // namespace

int ReadFirstLine(std::string_view dos_path, std::string& line) {
  line.clear();
  std::string host_path = HostPath(dos_path);
  Descriptor file(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return DosErrorFromOpen(errno, host_path);
  std::array<char, 512> buffer;
  while (line.size() < kMaxTextLine) {
    ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, FileOp::kRead);
    if (n == 0) break;
    auto end = buffer.begin() + n;
    auto stop = std::find_if(buffer.begin(), end, [](char c) { return c == '\r' || c == '\n' || c == kEndOfFile; });
    size_t take = std::min(static_cast<size_t>(stop - buffer.begin()), kMaxTextLine - line.size());
    line.append(buffer.data(), take);
    if (stop != end) break;
  }
  return kDosOk;
}

int AppendTextEntry(std::string_view dos_path, std::string_view entry) {
  std::string host_path = HostPathToWrite(dos_path);
  // The BBS deletes a message file once it has shown it; an entry written into a file
  // unlinked between our open and our lock would be lost, so the open is made again.
  for (;;) {
    // Created here or found: a file this append made and could not fill is removed again.
    bool created = false;
    int fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      created = fd >= 0;
    }
    if (fd < 0) return DosErrorFromOpen(errno, host_path);
    Descriptor file(fd);
    if (int error = LockExclusive(file.get())) return error;
    if (!StillNamedBy(file.get(), host_path)) continue;
    off_t length = 0, size = 0;
    if (int error = LengthAfterEofCut(file.get(), length, size)) return error;
    if (length < size && ftruncate(file.get(), length) != 0) return DosErrorFromErrno(errno, FileOp::kWrite);
    if (int error = WriteAll(file.get(), entry, length)) {
      // A full disk took part of the entry: the BBS and the next line's entry must not meet
      // half a block, so the file goes back to where the entry began. One that this append
      // created would be shown as an empty message: it goes, while the lock still holds off
      // the other lines (one waiting for it opens the name again).
      if (created && size == 0) {
        ::unlink(host_path.c_str());
      } else if (ftruncate(file.get(), length) != 0) {
      }
      return error;
    }
    return file.Close();  // closing releases the lock
  }
}

int ReplaceTextFile(std::string_view dos_path, std::string_view content) {
  std::string target = HostPathToWrite(dos_path);
  size_t slash = target.rfind('/');
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  // One temporary name for each target (so for each line's activity file): what a door
  // killed before its rename left is taken over by the next door of that line, where a
  // name of its own would have stayed for ever. Upper case, as the name may come in any.
  std::string temporary = target.substr(0, name_at) + ".brindlecourt-" + UpperAZ(target.substr(name_at));
  for (;;) {
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0) return DosErrorFromOpen(errno, target);
    // Two writers of one target take turns; one that waited finds the name renamed away
    // and opens it again, so it never writes into the file now in place.
    if (int error = LockExclusive(file.get())) return error;
    if (!StillNamedBy(file.get(), temporary)) continue;
    mode_t mask = umask(0);
    umask(mask);
    int error = fchmod(file.get(), 0666 & ~mask) == 0 && ftruncate(file.get(), 0) == 0
                    ? WriteAll(file.get(), content, 0)
                    : DosErrorFromErrno(errno, FileOp::kWrite);
    // Renamed while the lock is held: no other writer can be part-way into it.
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = DosErrorFromErrno(errno, FileOp::kWrite);
    if (error) ::unlink(temporary.c_str());
    int closed = file.Close();
    return error ? error : closed;
  }
}

int DeleteDosFile(std::string_view dos_path) {
  std::string host_path = HostPath(dos_path);
  if (::unlink(host_path.c_str()) != 0) return DosErrorFromOpen(errno, host_path);
  return kDosOk;
}

}  // namespace platform
