/*
 * Starts a child program with posix_spawn, merges the parent's environment with overrides, sends
 * its standard output and error into files, and remembers once the child has been reaped. The
 * constructor spawns at once. WaitForExit polls waitpid and stores the decoded ending in exit_;
 * after that, Signal and the destructor leave the process id alone, because a reaped id may belong
 * to another process. RunProgram spawns into a temporary directory, waits, lets the destructor
 * kill a child still running at the timeout, then reads both files.
 */
#include "support/child_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace orvconfig::testing {

namespace {

// A normal exit fills exited and status, and a signal death fills signal; any other status keeps
// the defaults (exited false, status -1, signal 0).
ChildExit Decode(int status) {
  ChildExit result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const Environment& environment,
                           const std::filesystem::path& standardOutput,
                           const std::filesystem::path& standardError) {
  // A map keyed by name makes entries from `environment` replace same-named variables instead of
  // adding duplicates, so PATH=/bin with the override {PATH, /x} yields only PATH=/x; an entry
  // without '=' is dropped.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) variables[name] = value;
  std::vector<std::string> environmentText;
  for (const auto& [name, value] : variables) environmentText.push_back(name + "=" + value);
  std::vector<char*> environmentPointers;
  // These pointers aim into environmentText's strings, so that vector must stay unchanged until
  // posix_spawn returns; the trailing nullptr ends the array.
  for (std::string& text : environmentText) environmentPointers.push_back(text.data());
  environmentPointers.push_back(nullptr);

  // argv[0] is the program path itself, followed by the caller's arguments.
  std::vector<std::string> argumentText{program};
  argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argumentPointers;
  for (std::string& text : argumentText) argumentPointers.push_back(text.data());
  argumentPointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, standardOutput.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardError.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Closes every inherited descriptor above standard error, so sockets and files open in the test
  // process do not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // The test binary may block or ignore signals; the child starts clean.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argumentPointers.data(),
                             environmentPointers.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn reports failure through its return value, not errno, hence strerror(rc).
  if (rc != 0) {
    // A pid_ of -1 makes started() false and turns Signal, WaitForExit and the destructor into
    // no-ops.
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
  }
}

ChildProgram::~ChildProgram() {
  // Nothing to do if spawning failed or WaitForExit already reaped the child.
  if (pid_ <= 0 || exit_) return;
  ::kill(pid_, SIGKILL);
  // Reaping after SIGKILL leaves no zombie; a wait interrupted by a signal is retried.
  while (::waitpid(pid_, nullptr, 0) == -1 && errno == EINTR) {
  }
}

void ChildProgram::Signal(int signal) {
  if (pid_ > 0 && !exit_) ::kill(pid_, signal);
}

std::optional<ChildExit> ChildProgram::WaitForExit(std::chrono::milliseconds timeout) {
  // Once reaped, later calls return the stored ending without calling waitpid again.
  if (pid_ <= 0 || exit_) return exit_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the child runs, so this polls every 10 ms until the deadline; EINTR
    // is retried, and any other error is reported like a still-running child.
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
      exit_ = Decode(status);
      return exit_;
    }
    if (result == -1 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

CompletedProgram RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const ChildProgram::Environment& environment,
                            std::chrono::milliseconds timeout) {
  TempDir dir;
  CompletedProgram completed;
  {
    ChildProgram child(program, arguments, environment, dir / "stdout", dir / "stderr");
    completed.exit = child.WaitForExit(timeout);
  }
  completed.standardOutput = ReadFileBytes(dir / "stdout");
  completed.standardError = ReadFileBytes(dir / "stderr");
  return completed;
}

}  // namespace orvconfig::testing
