#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// The operating system's process service as the display-application controller needs it: start a
// program in a given directory, read its exit state, ask it to end, wait for it, and a monotonic
// clock with a sleep. Launcher and clock are interfaces so that tests can put fakes in; the
// functions at the bottom return the system's implementations.

namespace orvconfig::platform {

// Outcome of checking a path that is to be started as a program.
enum class ExecutableCheck {
  kOk,
  kNotFound,          // the path (links followed) names nothing that can be looked at
  kNotRegularFile,    // a directory, device, socket, ...
  kInvalidExtension,  // systems that start programs by file name extension only
  kNotExecutable,     // systems with permission bits only: the user may not execute it
};

// Looks at `path` (links followed) and says whether the system would start it as a program:
// on POSIX a regular file that the effective user may execute. Thread-safe.
ExecutableCheck CheckExecutable(const std::string& path);

// What a query of a started process found.
enum class ProcessState {
  kRunning,
  kExited,
  kQueryFailed,  // the system could not tell; the caller decides what that means
};

// A process started by a ProcessLauncher. Dropping the object releases the handle; it does not end
// the process. Not thread-safe: one thread at a time (the controller calls it under its lock).
//
// Once the system has reported the exit, the process is remembered as exited: later queries read
// kExited and the signalling calls do nothing, because its id may belong to another process by
// then.
class Process {
 public:
  virtual ~Process() = default;

  // The system's process id, for log lines.
  virtual int64_t id() const = 0;

  // Never blocks.
  virtual ProcessState QueryState() = 0;

  // Asks the process to end at once (POSIX: SIGTERM; the process may ignore it).
  virtual void Terminate() = 0;

  // Ends the process without asking (POSIX: SIGKILL). Where Terminate already cannot be refused,
  // this adds nothing.
  virtual void Kill() = 0;

  // Returns when the process has ended or `timeout` has passed, whichever comes first. The caller
  // learns which through QueryState.
  virtual void WaitForExit(std::chrono::milliseconds timeout) = 0;
};

struct LaunchResult {
  std::unique_ptr<Process> process;  // null on failure
  int error = 0;                     // the system's error number on failure, else 0
};

// Starts programs. Implementations are thread-safe.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;

  // Starts `executable` with no arguments beyond its own name, the caller's environment, the
  // standard input, output and error of the caller and no other open files, and
  // `workingDirectory` as its current directory (empty: the caller's). Both paths are UTF-8 text;
  // relative paths are taken from the caller's current directory, not from `workingDirectory`.
  virtual LaunchResult Launch(const std::string& executable,
                              const std::string& workingDirectory) = 0;
};

// A monotonic clock and a sleep on it. Implementations are thread-safe.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  // Sleeps for the whole `duration`, resuming after interruptions by signals.
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

// The system's launcher and std::chrono::steady_clock with real sleeps; process-wide instances
// that live until exit.
ProcessLauncher& SystemProcessLauncher();
Clock& SystemClock();

}  // namespace orvconfig::platform
