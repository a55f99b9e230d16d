#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/process.h"

namespace orvconfig::platform {
namespace {

// A child of this process, identified by its pid until it is reaped.
class PosixProcess final : public Process {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}

  // A child that has not been reaped yet is handed to a detached thread that waits for it, so it
  // does not stay behind as a zombie for the rest of the run.
  ~PosixProcess() override {
    if (QueryState() != ProcessState::kRunning) return;
    try {
      std::thread([pid = pid_] {
        while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
        }
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the zombie stays until the configurator ends.
    }
  }

  int64_t id() const override { return pid_; }

  ProcessState QueryState() override {
    if (reaped_) return ProcessState::kExited;
    if (lost_) return ProcessState::kQueryFailed;
    int status = 0;
    pid_t result;
    do {
      result = ::waitpid(pid_, &status, WNOHANG);
    } while (result == -1 && errno == EINTR);
    if (result == pid_) {
      reaped_ = true;
      return ProcessState::kExited;
    }
    if (result == 0) return ProcessState::kRunning;
    // ECHILD: someone else has reaped it, so its pid may be reused; never signal it again.
    if (errno == ECHILD) lost_ = true;
    return ProcessState::kQueryFailed;
  }

  void Terminate() override { Signal(SIGTERM); }
  void Kill() override { Signal(SIGKILL); }

  // POSIX has no wait with a time limit for one child, so the exit state is polled.
  void WaitForExit(std::chrono::milliseconds timeout) override {
    constexpr std::chrono::milliseconds kPollInterval{10};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (QueryState() == ProcessState::kRunning) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return;
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(left, kPollInterval));
    }
  }

 private:
  void Signal(int signal) {
    if (reaped_ || lost_) return;
    ::kill(pid_, signal);
  }

  const pid_t pid_;
  bool reaped_ = false;  // its exit has been collected; the pid is no longer ours
  bool lost_ = false;    // waitpid says it is not our child; the pid may be anyone's
};

// Owns the spawn attribute objects so that every return path destroys them.
class SpawnSetup {
 public:
  SpawnSetup() {
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ready() const { return actionsReady_ && attributesReady_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actionsReady_ = false;
  bool attributesReady_ = false;
};

class PosixProcessLauncher final : public ProcessLauncher {
 public:
  LaunchResult Launch(const std::string& executable, const std::string& workingDirectory) override {
    // The child changes directory before it executes the program, so a relative program path
    // would be looked up from the new directory.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::absolute(executable, error);
    if (error) return {nullptr, error.value()};

    SpawnSetup setup;
    if (!setup.ready()) return {nullptr, ENOMEM};
    int rc = 0;
    if (!workingDirectory.empty()) {
      rc = posix_spawn_file_actions_addchdir_np(setup.actions(), workingDirectory.c_str());
      if (rc != 0) return {nullptr, rc};
    }
    // Only the standard streams are inherited: the server's sockets and our files stay ours.
    rc = posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1);
    if (rc != 0) return {nullptr, rc};

    // The child starts with no blocked signals and default actions, whatever this process
    // ignores (SIGPIPE, for instance) or blocks.
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(setup.attributes(), &noSignals);
    posix_spawnattr_setsigdefault(setup.attributes(), &allSignals);
    posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string argument0 = executable;
    char* argv[] = {argument0.data(), nullptr};
    pid_t pid = 0;
    rc = posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv, environ);
    if (rc != 0) return {nullptr, rc};
    return {std::make_unique<PosixProcess>(pid), 0};
  }
};

}  // namespace

ExecutableCheck CheckExecutable(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return ExecutableCheck::kNotFound;
  if (!S_ISREG(status.st_mode)) return ExecutableCheck::kNotRegularFile;
  // The effective ids decide, as they do when the program is started.
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
    return ExecutableCheck::kNotExecutable;
  }
  return ExecutableCheck::kOk;
}

ProcessLauncher& SystemProcessLauncher() {
  static PosixProcessLauncher launcher;
  return launcher;
}

}  // namespace orvconfig::platform
