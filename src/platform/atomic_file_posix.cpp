#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/atomic_file_test_hooks.h"

namespace orvconfig::platform {
namespace {

namespace fs = std::filesystem;

// Same bound as the kernel's own limit on nested links (ELOOP).
constexpr int kMaxSymlinkHops = 40;
// Attempts at finding an unused temporary name before giving up.
constexpr int kMaxTempNameAttempts = 100;

testing::AtomicFileHooks g_hooks;

// The one place where an errno value becomes text.
std::string ErrnoMessage(std::string_view action, const fs::path& path, int error_number) {
  std::string text(action);
  text += " '";
  text += path.string();
  text += "': ";
  text += std::generic_category().message(error_number);
  return text;
}

bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

long DoWrite(int fd, const void* data, std::size_t size) {
  if (g_hooks.write != nullptr) return g_hooks.write(fd, data, size);
  return ::write(fd, data, size);
}

int DoFsync(int fd) {
  if (g_hooks.fsync != nullptr) return g_hooks.fsync(fd);
  return ::fsync(fd);
}

int DoRename(const char* from, const char* to) {
  if (g_hooks.rename != nullptr) return g_hooks.rename(from, to);
  return ::rename(from, to);
}

int FsyncRetryingInterrupts(int fd) {
  int result;
  do {
    result = DoFsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Follows symbolic links from `path` to the file that is to be replaced. A relative link target
// counts from the directory holding the link. A dangling link resolves to the path it names, so
// that the file is created there and the link keeps working.
bool ResolveTarget(fs::path path, fs::path* resolved, std::string* error) {
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) break;
      return Fail(error, ErrnoMessage("Cannot inspect", path, errno));
    }
    if (!S_ISLNK(info.st_mode)) break;
    if (hops == kMaxSymlinkHops) return Fail(error, ErrnoMessage("Cannot follow", path, ELOOP));
    std::error_code ec;
    fs::path link = fs::read_symlink(path, ec);
    if (ec) return Fail(error, ErrnoMessage("Cannot read link", path, ec.value()));
    path = link.is_relative() ? path.parent_path() / link : link;
  }
  *resolved = std::move(path);
  return true;
}

std::string TempFileName(const fs::path& target_name) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t bits = generator();
  std::string name = "." + target_name.string() + ".tmp-";
  for (int i = 0; i < 12; ++i, bits >>= 4) name += kDigits[bits & 0xF];
  return name;
}

// Removes the temporary file unless the rename has taken it over.
class TempFileGuard {
 public:
  TempFileGuard(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    CloseFd();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  // Closes the descriptor and reports close's own error (some file systems report failed writes
  // only here). EINTR is not an error: on Linux the descriptor is released either way and the
  // data has already been flushed by fsync.
  int CloseFd() {
    if (fd_ < 0) return 0;
    int result = ::close(fd_);
    fd_ = -1;
    if (result != 0 && errno == EINTR) result = 0;
    return result;
  }
  void Release() { path_.clear(); }

 private:
  int fd_;         // -1 once closed.
  fs::path path_;  // Empty once the rename has succeeded.
};

}  // namespace

namespace testing {
void SetAtomicFileHooks(const AtomicFileHooks& hooks) { g_hooks = hooks; }
}  // namespace testing

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, std::string* error) {
  fs::path resolved;
  if (!ResolveTarget(target, &resolved, error)) return false;

  bool keep_mode = false;
  mode_t mode = 0;
  struct stat info {};
  if (::stat(resolved.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Fail(error, ErrnoMessage("Cannot replace", resolved, EISDIR));
    keep_mode = true;
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Fail(error, ErrnoMessage("Cannot inspect", resolved, errno));
  }

  fs::path directory = resolved.parent_path();
  if (directory.empty()) directory = ".";

  // A new file gets 0666 less the umask, like any file the program creates; an existing file's
  // bits are set with fchmod below, so the temporary file starts private.
  const mode_t create_mode = keep_mode ? 0600 : 0666;
  int fd = -1;
  fs::path temp;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = directory / TempFileName(resolved.filename());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (fd < 0 && (errno != EEXIST || attempt + 1 == kMaxTempNameAttempts)) {
      return Fail(error, ErrnoMessage("Cannot create temporary file", temp, errno));
    }
  }
  TempFileGuard guard(fd, temp);

  std::size_t written = 0;
  while (written < bytes.size()) {
    long result = DoWrite(guard.fd(), bytes.data() + written, bytes.size() - written);
    if (result < 0) {
      if (errno == EINTR) continue;
      return Fail(error, ErrnoMessage("Cannot write", temp, errno));
    }
    // A regular file that accepts nothing will not accept more on a retry.
    if (result == 0) return Fail(error, ErrnoMessage("Cannot write", temp, EIO));
    written += static_cast<std::size_t>(result);
  }

  if (keep_mode && ::fchmod(guard.fd(), mode) != 0) {
    return Fail(error, ErrnoMessage("Cannot set permissions of", temp, errno));
  }
  if (FsyncRetryingInterrupts(guard.fd()) != 0) {
    return Fail(error, ErrnoMessage("Cannot flush", temp, errno));
  }
  if (guard.CloseFd() != 0) return Fail(error, ErrnoMessage("Cannot close", temp, errno));
  if (DoRename(temp.c_str(), resolved.c_str()) != 0) {
    return Fail(error, ErrnoMessage("Cannot rename over", resolved, errno));
  }
  guard.Release();

  // Best effort: the new file is in place once the rename has happened, so a failure here cannot
  // be reported as a failed save (the old content is already gone); it only leaves the rename's
  // durability across a power loss to the file system.
  int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    FsyncRetryingInterrupts(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

}  // namespace orvconfig::platform
