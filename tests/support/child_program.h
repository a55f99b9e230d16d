#pragma once

// Starts a program as a child process for whole-program tests: arguments as a vector (no shell),
// extra environment variables, standard output and error into files. The child is killed and
// reaped when the object goes, so no test leaves one behind.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvconfig::testing {

// How a child ended: its exit status, or the signal that ended it.
struct ChildExit {
  bool exited = false;  // true: `status` is the exit status; false: `signal` ended it
  int status = -1;
  int signal = 0;
};

class ChildProgram {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // Starts `program` with `arguments` (argv[1..]) and the test's environment plus `environment`
  // (later entries win). Standard output and error go to the two files (created or truncated).
  // Fails the current test (ADD_FAILURE) when the program cannot be started.
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
               const Environment& environment, const std::filesystem::path& standardOutput,
               const std::filesystem::path& standardError);
  // Kills (SIGKILL) and reaps the child when it has not been reaped yet.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Sends a signal unless the child has been reaped.
  void Signal(int signal);

  // Waits up to `timeout` for the child to end; empty when it is still running then.
  std::optional<ChildExit> WaitForExit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<ChildExit> exit_;
};

// Runs a program to its end (at most `timeout`, then it is killed) and returns how it ended and
// what it wrote to standard output.
struct CompletedProgram {
  std::optional<ChildExit> exit;
  std::string standardOutput;
  std::string standardError;
};
CompletedProgram RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const ChildProgram::Environment& environment,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace orvconfig::testing
