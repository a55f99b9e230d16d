#pragma once

// Test-only helpers for tests that start real child processes from small shell scripts. Included
// by test files; nothing here goes into the core library.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orvconfig::testing {

// Polls `condition` every 5 ms until it holds or `timeout` has passed; returns its last answer.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary directory for scripts. Every script written here first appends its pid to
// "pids.txt"; TearDown kills and reaps each recorded child that is still ours and unreaped, so no
// child outlives its test. Scripts that wait should `exec` the waiting command, so that the pid
// recorded is the one that waits and no grandchild is left behind.
class ChildScriptTest : public ::testing::Test {
 protected:
  void TearDown() override { ReapRecordedChildren(); }

  // Writes `body` as a /bin/sh script named `name` with the given permission bits; returns its
  // absolute path.
  std::string WriteScript(
      const std::string& name, const std::string& body,
      std::filesystem::perms permissions = std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read) {
    const std::filesystem::path path = dir_ / name;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << "#!/bin/sh\n"
          << "echo $$ >> '" << PidFile().string() << "'\n"
          << body << "\n";
    }
    std::filesystem::permissions(path, permissions);
    return path.string();
  }

  std::filesystem::path PidFile() const { return dir_ / "pids.txt"; }

  std::vector<pid_t> RecordedPids() const {
    std::vector<pid_t> pids;
    std::ifstream in(PidFile());
    for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  }

  // A pid that waitpid still knows as our unreaped child can be signalled safely: it cannot have
  // been reused. One that waitpid no longer knows has been reaped and is left alone.
  void ReapRecordedChildren() {
    for (pid_t pid : RecordedPids()) {
      if (::waitpid(pid, nullptr, WNOHANG) != 0) continue;
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
      }
    }
  }

  // True while `pid` names a process that has not been reaped (running or a zombie).
  static bool ProcessExists(pid_t pid) {
    return std::filesystem::exists("/proc/" + std::to_string(pid));
  }

  TempDir dir_;
};

}  // namespace orvconfig::testing
