/*
 * Tests the POSIX process launcher and executable check against real child processes started from
 * small shell scripts. Each script comes from the ChildScriptTest fixture, which records the
 * script's pid so TearDown can kill and reap any child a test leaves behind. The tests cover how
 * paths are classified, the working directory and environment a child gets, which descriptors and
 * signal dispositions reach it, stopping a child with Terminate or Kill, the errors reported for
 * failed launches, and the reaping of a released child. Scripts that wait `exec` their command so
 * the recorded pid is the waiting one.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "platform/process_test_fixture.h"

namespace orvconfig::platform {
namespace {

namespace fs = std::filesystem;
using orvconfig::testing::ReadTextFile;
using orvconfig::testing::WaitUntil;
using std::chrono::milliseconds;

class ProcessPosixTest : public orvconfig::testing::ChildScriptTest {
 protected:
  // Uses EXPECT rather than ASSERT so that it can return a value; on failure it returns null,
  // which is why every caller follows it with ASSERT_NE.
  std::unique_ptr<Process> LaunchOrFail(const std::string& executable,
                                        const std::string& workingDirectory) {
    LaunchResult result = SystemProcessLauncher().Launch(executable, workingDirectory);
    EXPECT_EQ(result.error, 0);
    EXPECT_NE(result.process, nullptr);
    return std::move(result.process);
  }

  static bool Exited(Process& process) { return process.QueryState() == ProcessState::kExited; }
};

// The rows show that links are followed. A link to the script is accepted, a dangling link counts
// as missing like a missing path or an empty one, and /dev/null is rejected because it is a device
// and not a regular file.
TEST_F(ProcessPosixTest, CheckExecutableClassifiesPaths) {
  const std::string script = WriteScript("run.sh", "exit 0");
  // Only the owner read bit is set, so the file exists and is regular but has no execute
  // permission.
  const std::string plain = WriteScript("plain.sh", "exit 0", fs::perms::owner_read);
  fs::create_directory(dir_ / "sub");
  fs::create_symlink(script, dir_ / "link-to-script");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");

  const struct {
    std::string path;
    ExecutableCheck expected;
  } rows[] = {
      {script, ExecutableCheck::kOk},
      {(dir_ / "link-to-script").string(), ExecutableCheck::kOk},
      {(dir_ / "missing").string(), ExecutableCheck::kNotFound},
      {(dir_ / "dangling").string(), ExecutableCheck::kNotFound},
      {"", ExecutableCheck::kNotFound},
      {(dir_ / "sub").string(), ExecutableCheck::kNotRegularFile},
      {"/dev/null", ExecutableCheck::kNotRegularFile},
      {plain, ExecutableCheck::kNotExecutable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(CheckExecutable(row.path), row.expected);
  }
}

TEST_F(ProcessPosixTest, ChildRunsInGivenDirectoryAndExitIsRemembered) {
  fs::create_directory(dir_ / "bin");
  fs::create_directory(dir_ / "elsewhere");
  // The script sits in one directory and is started in another; `pwd -P` shows the directory it
  // was started in, and the relative file name proves it too.
  const std::string script = WriteScript("bin/orv", "pwd -P > where.txt");
  auto process = LaunchOrFail(script, (dir_ / "elsewhere").string());
  ASSERT_NE(process, nullptr);
  // A positive id shows that a real process was started.
  EXPECT_GT(process->id(), 0);

  ASSERT_TRUE(WaitUntil([&] { return Exited(*process); }));
  EXPECT_EQ(ReadTextFile(dir_ / "elsewhere" / "where.txt"),
            fs::canonical(dir_ / "elsewhere").string() + "\n");
  // Once reaped, the exit stays known and the signalling calls are harmless.
  process->Terminate();
  process->Kill();
  EXPECT_EQ(process->QueryState(), ProcessState::kExited);
}

// Both the executable "app/orv" and the working directory "app" are relative, and both must
// resolve against the caller's current directory at launch time.
TEST_F(ProcessPosixTest, RelativeExecutableIsTakenFromCallersDirectory) {
  fs::create_directory(dir_ / "app");
  WriteScript("app/orv", "pwd -P > where.txt");
  const fs::path saved = fs::current_path();
  fs::current_path(dir_.path());
  LaunchResult result = SystemProcessLauncher().Launch("app/orv", "app");
  // The directory is restored before any ASSERT, because a failing ASSERT returns early and would
  // leave the whole test run in the temporary directory.
  fs::current_path(saved);

  ASSERT_EQ(result.error, 0);
  ASSERT_NE(result.process, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Exited(*result.process); }));
  EXPECT_EQ(ReadTextFile(dir_ / "app" / "where.txt"), fs::canonical(dir_ / "app").string() + "\n");
}

TEST_F(ProcessPosixTest, ChildGetsEnvironmentStandardStreamsOnlyAndDefaultSignals) {
  // A descriptor opened without close-on-exec must not reach the child.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  // The last argument 1 overwrites any existing value, so the child can only see "inherited" if
  // the environment was passed through.
  ASSERT_EQ(::setenv("ORV_PROCESS_TEST_VALUE", "inherited", 1), 0);
  const std::string script =
      WriteScript("probe.sh",
                  "echo \"$ORV_PROCESS_TEST_VALUE\" > env.txt\n"
                  "if [ -e /proc/$$/fd/" +
                      std::to_string(leaked) +
                      " ]; then echo open; else echo closed; fi > fd.txt\n"
                      "if [ -e /proc/$$/fd/2 ]; then echo open; else echo closed; fi > stderr.txt");
  // The descriptor and the variable are removed right after the launch, so only the child's copies
  // taken at start-up are tested.
  auto process = LaunchOrFail(script, dir_.path().string());
  ::close(leaked);
  ::unsetenv("ORV_PROCESS_TEST_VALUE");
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Exited(*process); }));
  EXPECT_EQ(ReadTextFile(dir_ / "env.txt"), "inherited\n");
  // A file named after the leaked descriptor in /proc/$$/fd would mean the descriptor reached the
  // shell; it must be absent, while descriptor 2 must still be present.
  EXPECT_EQ(ReadTextFile(dir_ / "fd.txt"), "closed\n");
  EXPECT_EQ(ReadTextFile(dir_ / "stderr.txt"), "open\n");

  // A signal this process ignores is back to its default action in the child.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  // SIGTERM stays ignored in this process only for the duration of the launch, then the previous
  // action is put back.
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous), 0);
  auto sleeper = LaunchOrFail(WriteScript("sleeper.sh", "exec sleep 30"), dir_.path().string());
  ::sigaction(SIGTERM, &previous, nullptr);
  ASSERT_NE(sleeper, nullptr);
  sleeper->Terminate();
  // Had the child inherited the ignored disposition, `sleep` would outlast this 10 s wait and the
  // state check below would see it running.
  sleeper->WaitForExit(milliseconds(10000));
  EXPECT_EQ(sleeper->QueryState(), ProcessState::kExited);
}

TEST_F(ProcessPosixTest, TerminateEndsChildAndWaitReturnsEarly) {
  auto process = LaunchOrFail(WriteScript("orv", "exec sleep 30"), dir_.path().string());
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->QueryState(), ProcessState::kRunning);
  // A short wait on a running child returns after its time limit with the child still running.
  process->WaitForExit(milliseconds(50));
  EXPECT_EQ(process->QueryState(), ProcessState::kRunning);

  process->Terminate();
  const auto before = std::chrono::steady_clock::now();
  process->WaitForExit(milliseconds(20000));
  EXPECT_EQ(process->QueryState(), ProcessState::kExited);
  // The wait ended with the child, not with the time limit.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
}

TEST_F(ProcessPosixTest, ChildIgnoringTerminateEndsOnKill) {
  auto process =
      LaunchOrFail(WriteScript("stubborn", "trap '' TERM\nexec sleep 30"), dir_.path().string());
  ASSERT_NE(process, nullptr);
  // Give the shell time to install the trap before asking it to end.
  ASSERT_TRUE(WaitUntil([&] { return RecordedPids().size() == 1; }));
  std::this_thread::sleep_for(milliseconds(100));
  process->Terminate();
  // The trap's ignored disposition survives `exec`, so `sleep` also ignores SIGTERM and is still
  // running after this wait.
  process->WaitForExit(milliseconds(300));
  EXPECT_EQ(process->QueryState(), ProcessState::kRunning);

  // SIGKILL cannot be ignored, so this ends the child that refused Terminate.
  process->Kill();
  process->WaitForExit(milliseconds(10000));
  EXPECT_EQ(process->QueryState(), ProcessState::kExited);
}

TEST_F(ProcessPosixTest, LaunchFailuresReportTheSystemError) {
  WriteScript("not-executable", "exit 0", fs::perms::owner_read | fs::perms::owner_write);
  {
    // The file has execute bits but no "#!" line and is not a binary, so exec reports ENOEXEC.
    std::ofstream out(dir_ / "no-interpreter", std::ios::binary);
    out << "no interpreter line here\n";
  }
  fs::permissions(dir_ / "no-interpreter", fs::perms::owner_all);
  const std::string good = WriteScript("good", "exit 0");
  fs::create_directory(dir_ / "sub");

  const struct {
    const char* name;
    std::string executable;
    std::string workingDirectory;
    int expectedError;
  } rows[] = {
      {"missing file", (dir_ / "missing").string(), dir_.path().string(), ENOENT},
      {"no execute permission", (dir_ / "not-executable").string(), dir_.path().string(), EACCES},
      {"not a program", (dir_ / "no-interpreter").string(), dir_.path().string(), ENOEXEC},
      {"directory", (dir_ / "sub").string(), dir_.path().string(), EACCES},
      {"missing working directory", good, (dir_ / "gone").string(), ENOENT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LaunchResult result = SystemProcessLauncher().Launch(row.executable, row.workingDirectory);
    EXPECT_EQ(result.process, nullptr);
    EXPECT_EQ(result.error, row.expectedError);
  }
  // No pid was recorded, so no script body ran in any failing case; each failure was reported
  // before the program started.
  EXPECT_TRUE(RecordedPids().empty());
}

TEST_F(ProcessPosixTest, ReleasedChildIsReapedWhenItEnds) {
  auto process = LaunchOrFail(WriteScript("short", "exec sleep 0.2"), dir_.path().string());
  ASSERT_NE(process, nullptr);
  // The pid is saved before the Process object is released, because it is needed afterwards to
  // look in /proc.
  const pid_t pid = static_cast<pid_t>(process->id());
  // Releasing the only handle leaves nobody to wait for the child; the check below passes only if
  // something still reaps it when it ends.
  process.reset();
  // Without a reaper the ended child would stay a zombie, visible in /proc, for the whole run.
  EXPECT_TRUE(WaitUntil([&] { return !ProcessExists(pid); }));
}

}  // namespace
}  // namespace orvconfig::platform
