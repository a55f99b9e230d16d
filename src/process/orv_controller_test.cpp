/*
 * Tests how ORVController starts, stops and restarts its process and how it checks the executable
 * path, first over fakes and then over real child processes run from shell scripts. LogCapture
 * installs a logger whose sink records every line, so most expectations compare the exact log
 * lines the controller writes. In the policy tests, FakeClock turns each sleep of the monitor
 * thread into a step of fake time and blocks it at a horizon that the test moves with RunUntil.
 * FakeLauncher hands out FakeProcess objects, and the test reads each one's FakeProcessRecord back
 * afterwards. The process tests use the system launcher and clock with shortened timings, and they
 * learn each child's pid from what its script records.
 */
#include "process/orv_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "model/orv_config_state.h"
#include "platform/process_test_fixture.h"

namespace orvconfig {
namespace {

namespace fs = std::filesystem;
using orvconfig::testing::ReadTextFile;
using orvconfig::testing::WaitUntil;
using std::chrono::milliseconds;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;
using Level = spdlog::level::level_enum;

// ---------------------------------------------------------------------------------------------
// Log capture: replaces the default logger for the lifetime of the object.

struct LogLine {
  // Level the line was logged at; compared by operator==.
  Level level;
  std::string text;
  // Kept so the slow test can measure the gaps between log lines; equality ignores it.
  std::chrono::system_clock::time_point time;

  // Leaves time out, so expected lines built by Line() with a zero time compare equal to captured
  // lines stamped with the real time.
  bool operator==(const LogLine& other) const { return level == other.level && text == other.text; }
};

// Found by gtest through argument-dependent lookup, so failure messages print a line as "[level]
// text" instead of raw bytes.
void PrintTo(const LogLine& line, std::ostream* out) {
  *out << "[" << spdlog::level::to_string_view(line.level).data() << "] " << line.text;
}

// The time is left empty; only level and text take part in comparisons.
LogLine Line(Level level, std::string text) { return {level, std::move(text), {}}; }

// base_sink locks its mutex_ around sink_it_ and flush_, and Lines and Clear take that same mutex,
// so the test thread can read or clear while the monitor thread logs.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Returns a copy, so callers can iterate while more lines arrive.
  std::vector<LogLine> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 protected:
  // The payload is a view into spdlog's buffer that lasts only for this call, so it is copied into
  // a std::string.
  void sink_it_(const spdlog::details::log_msg& message) override {
    lines_.push_back(
        {message.level, std::string(message.payload.begin(), message.payload.end()), message.time});
  }
  // Nothing is buffered, so there is nothing to flush.
  void flush_() override {}

 private:
  std::vector<LogLine> lines_;
};

class LogCapture {
 public:
  // Keeps the old default logger so it can be restored, and sets the level to trace so lines of
  // every level reach the sink.
  LogCapture() : previous_(spdlog::default_logger()), sink_(std::make_shared<CaptureSink>()) {
    auto logger = std::make_shared<spdlog::logger>("orv-controller-test", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  // Puts the previous logger back, so later tests do not log into a destroyed capture.
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  // A copy would restore the previous logger a second time when it is destroyed.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const { return sink_->Lines(); }
  void Clear() { sink_->Clear(); }

  // The texts of the lines that begin with `prefix`, in order.
  std::vector<std::string> Texts(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const LogLine& line : Lines()) {
      if (line.text.rfind(prefix, 0) == 0) result.push_back(line.text);
    }
    return result;
  }
  // True if at least one captured line begins with `prefix`.
  bool Contains(const std::string& prefix) const { return !Texts(prefix).empty(); }

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<CaptureSink> sink_;
};

// A state with no monitors and no network interfaces, enough for SetExecutablePath to switch modes
// on.
ORVConfigState MakeState() {
  return ORVConfigState(std::vector<MonitorInfo>{},
                        std::vector<ORVConfigState::NetworkInterface>{});
}

// ---------------------------------------------------------------------------------------------
// Fakes for the restart policy.

using TimePoint = platform::Clock::TimePoint;
// Fake time starts here. Launch times and horizons in the tests are written as offsets from kT0.
const TimePoint kT0 = TimePoint{} + seconds(1000);

// Time stands still until the one sleeping thread (the monitor) sleeps: each sleep advances it.
// A sleep that would pass the horizon blocks, so the test can let the monitor run to a given
// moment and look at everything it did up to then.
class FakeClock final : public platform::Clock {
 public:
  TimePoint Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  // Every requested duration is recorded first, even one that then blocks. This is why five polls
  // leave six sleeps in the test at 449. With the horizon at kT0+5s and 1000 ms sleeps, the
  // targets +1 s to +5 s pass and the target +6 s blocks.
  void SleepFor(milliseconds duration) override {
    std::unique_lock lock(mutex_);
    sleeps_.push_back(duration);
    const TimePoint target = now_ + duration;
    // Raising blocked_ and notifying changed_ is what lets RunUntil see that the sleeper has
    // reached the horizon. After Release the loop is skipped whatever the target is.
    while (target > horizon_ && !released_) {
      blocked_ = true;
      changed_.notify_all();
      wake_.wait(lock);
    }
    blocked_ = false;
    // Time only moves forward, so a sleeper released early still sets now to its full target.
    if (target > now_) now_ = target;
  }

  // Lets the sleeper run up to `until` and returns true once it is blocked beyond it.
  [[nodiscard]] bool RunUntil(TimePoint until) {
    // Clearing blocked_ before waking the sleeper keeps a stale true from the previous block from
    // ending the wait below at once. A sleeper whose target is still past the new horizon blocks
    // again and sets it back.
    std::unique_lock lock(mutex_);
    horizon_ = until;
    blocked_ = false;
    wake_.notify_all();
    // Returns false if the monitor does not block within 30 real seconds, for example when it
    // stops sleeping.
    return changed_.wait_for(lock, seconds(30), [this] { return blocked_; });
  }

  // Every sleep from now on returns at once; used to let the monitor see its stop request.
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }

  std::vector<milliseconds> Sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  // Guards every member below. Both condition variables wait on it.
  std::mutex mutex_;
  // Wakes the sleeper when the horizon moves or Release is called.
  std::condition_variable wake_;
  // Tells RunUntil that the sleeper has blocked.
  std::condition_variable changed_;
  TimePoint now_ = kT0;
  // Sleeps may advance now_ up to this point and no further.
  TimePoint horizon_ = kT0;
  bool blocked_ = false;
  bool released_ = false;
  std::vector<milliseconds> sleeps_;
};

// How a fake process behaves.
struct FakeScript {
  bool exited = false;           // has ended before anyone looks
  bool queryFails = false;       // every query fails
  bool endsOnTerminate = false;  // Terminate ends it
  int endsAfterWaits = -1;       // ends during this many-th wait; -1: never
  bool endsOnKill = true;        // Kill ends it
};

// What one fake process was asked, shared between the process object and the test.
struct FakeProcessRecord {
  // Locked by both the FakeProcess and the test thread. The record is shared, so the test can
  // still read it after the controller has dropped the process.
  std::mutex mutex;
  FakeScript script;
  int64_t pid = 0;
  // Counts WaitForExit calls for endsAfterWaits.
  int waits = 0;
  // One entry per call, in order: "query", "terminate", "kill" or "wait <ms>".
  std::vector<std::string> events;

  std::vector<std::string> Events() {
    std::lock_guard lock(mutex);
    return events;
  }
  // Lets a test end a process while the monitor is polling it.
  void SetExited() {
    std::lock_guard lock(mutex);
    script.exited = true;
  }
};

class FakeProcess final : public platform::Process {
 public:
  explicit FakeProcess(std::shared_ptr<FakeProcessRecord> record) : record_(std::move(record)) {}

  int64_t id() const override { return record_->pid; }

  // A failing query takes priority over the exited flag, so a process scripted with both still
  // reports kQueryFailed.
  platform::ProcessState QueryState() override {
    std::lock_guard lock(record_->mutex);
    record_->events.push_back("query");
    if (record_->script.queryFails) return platform::ProcessState::kQueryFailed;
    return record_->script.exited ? platform::ProcessState::kExited
                                  : platform::ProcessState::kRunning;
  }
  // Records the request; the process ends only if endsOnTerminate is set.
  void Terminate() override {
    std::lock_guard lock(record_->mutex);
    record_->events.push_back("terminate");
    if (record_->script.endsOnTerminate) record_->script.exited = true;
  }
  // Ends the process unless endsOnKill is false, which is how the tests model a process that
  // survives even a kill.
  void Kill() override {
    std::lock_guard lock(record_->mutex);
    record_->events.push_back("kill");
    if (record_->script.endsOnKill) record_->script.exited = true;
  }
  // Never sleeps. It records the timeout in milliseconds, so "wait 2000" shows the controller's
  // wait sequence. The counter starts at 0 and counts up, so endsAfterWaits = -1 never matches.
  void WaitForExit(milliseconds timeout) override {
    std::lock_guard lock(record_->mutex);
    record_->events.push_back("wait " + std::to_string(timeout.count()));
    if (++record_->waits == record_->script.endsAfterWaits) record_->script.exited = true;
  }

 private:
  std::shared_ptr<FakeProcessRecord> record_;
};

struct LaunchCall {
  std::string executable;
  std::string workingDirectory;
  TimePoint time;
};

// Hands out fake processes with pids 101, 102, ... following the current script, or fails with a
// given error number; records every call with the fake time it came at.
class FakeLauncher final : public platform::ProcessLauncher {
 public:
  explicit FakeLauncher(platform::Clock& clock) : clock_(clock) {}

  platform::LaunchResult Launch(const std::string& executable,
                                const std::string& workingDirectory) override {
    // Read before this launcher's lock is taken, so the launcher's lock and the clock's lock are
    // never held together.
    const TimePoint now = clock_.Now();
    std::lock_guard lock(mutex_);
    // Recorded before the failure check, so refused launches still count in Calls().
    calls_.push_back({executable, workingDirectory, now});
    // A refused launch makes no process and uses no pid. In the test at 504, three refused
    // restarts after pid 101 are followed by a successful one with pid 102.
    if (failWith_ != 0) return {nullptr, failWith_};
    auto record = std::make_shared<FakeProcessRecord>();
    // The script is copied at launch, so a later SetScript affects only processes launched after
    // it (see the test at 534).
    record->script = script_;
    // Pids are 101 plus the number of processes made so far: 101, 102, and so on.
    record->pid = 101 + static_cast<int64_t>(processes_.size());
    processes_.push_back(record);
    return {std::make_unique<FakeProcess>(record), 0};
  }

  void SetScript(const FakeScript& script) {
    std::lock_guard lock(mutex_);
    script_ = script;
  }
  void FailWith(int error) {
    std::lock_guard lock(mutex_);
    failWith_ = error;
  }
  std::vector<LaunchCall> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Index i is the i-th successful launch. at() throws if no such launch happened.
  std::shared_ptr<FakeProcessRecord> Process(size_t index) {
    std::lock_guard lock(mutex_);
    return processes_.at(index);
  }

 private:
  // The clock must outlive the launcher. The fixture declares clock_ before launcher_ for this.
  platform::Clock& clock_;
  std::mutex mutex_;
  FakeScript script_;
  int failWith_ = 0;
  std::vector<LaunchCall> calls_;
  std::vector<std::shared_ptr<FakeProcessRecord>> processes_;
};

// A controller with the default timings over the fakes, its executable a real file in a
// temporary directory (the path check looks at the file system; the fake launcher never runs it).
class ControllerPolicyTest : public orvconfig::testing::ChildScriptTest {
 protected:
  void SetUp() override {
    // SetExecutablePath checks the real file system, so the executable must be an actual
    // executable file even though the fake never runs it.
    executable_ = WriteScript("orv", "exit 0");
    directory_ = dir_.path().string();
    // Default timings. The expectations below assume a 1 s poll, a 5 s restart delay, stop waits
    // of 2000, 3000 and 5000 ms, and at most 5 restarts in a 120 s window.
    controller_ = std::make_unique<ORVController>(ORVControllerTimings{}, launcher_, clock_);
    ASSERT_TRUE(controller_->SetExecutablePath(executable_, state_));
    // Drops the "Entering controller mode" line, so each test sees only its own lines.
    capture_.Clear();
  }
  void TearDown() override {
    // Must come before the reset. A monitor thread blocked in SleepFor would otherwise never
    // return to see its stop request.
    clock_.Release();
    controller_.reset();
    ChildScriptTest::TearDown();
  }

  std::string StartedLine(int64_t pid) const {
    return "ORV process started (PID: " + std::to_string(pid) + ") from directory: " + directory_;
  }
  static std::string ExitedLine(int attempt) {
    return "ORV process exited, restarting in 5 seconds (attempt " + std::to_string(attempt) +
           "/5)";
  }
  static std::string SuccessLine(int attempt) {
    return "ORV restart successful (attempt " + std::to_string(attempt) + "/5)";
  }

  // Declared first, so it is built before the controller and destroyed after it, and every line
  // the controller logs, including during destruction, is captured.
  LogCapture capture_;
  FakeClock clock_;
  // Relies on clock_ being declared, and so built, before it.
  FakeLauncher launcher_{clock_};
  ORVConfigState state_ = MakeState();
  std::string executable_;
  std::string directory_;
  std::unique_ptr<ORVController> controller_;
};

TEST_F(ControllerPolicyTest, StopChecksThreeTimesWithGrowingWaits) {
  const std::string stopping = "Stopping ORV process (graceful termination)";
  // Each wait follows a query that still found the process running: terminate, then check, wait
  // 2000 ms, check, wait 3000 ms, check.
  const std::vector<std::string> untilThirdCheck = {"terminate", "query",     "wait 2000",
                                                    "query",     "wait 3000", "query"};
  std::vector<std::string> refused = untilThirdCheck;
  // After the third failed check comes a kill and a last 5000 ms wait, with no query after it.
  refused.insert(refused.end(), {"kill", "wait 5000"});

  const struct {
    const char* name;
    FakeScript script;
    bool stopped;
    std::vector<std::string> events;
    LogLine last;
  } rows[] = {
      {"ends on request",
       {.endsOnTerminate = true},
       true,
       {"terminate", "query"},
       Line(Level::info, "ORV process terminated successfully (attempt 1)")},
      {"had already ended",
       {.exited = true},
       true,
       {"terminate", "query"},
       Line(Level::info, "ORV process terminated successfully (attempt 1)")},
      {"ends in the first wait",
       {.endsAfterWaits = 1},
       true,
       {"terminate", "query", "wait 2000", "query"},
       Line(Level::info, "ORV process terminated successfully (attempt 2)")},
      {"ends in the second wait",
       {.endsAfterWaits = 2},
       true,
       untilThirdCheck,
       Line(Level::info, "ORV process terminated successfully (attempt 3)")},
      {"refuses to end",
       {.endsOnKill = false},
       false,
       refused,
       Line(Level::err, "ORV process still running after 3 termination attempts")},
      // No check follows the last wait, so even a kill that works reads as a failure.
      {"ends only on kill",
       {},
       false,
       refused,
       Line(Level::err, "ORV process still running after 3 termination attempts")},
      {"cannot be queried",
       {.queryFails = true},
       false,
       refused,
       Line(Level::err, "ORV process still running after 3 termination attempts")},
  };
  // Each row starts a new process, and the previous row's stop has forgotten its instance, so
  // launcher_.Process(i) is the process of row i.
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(row.name);
    launcher_.SetScript(row.script);
    // Launches with this row's script, since the script is copied at launch.
    ASSERT_TRUE(controller_->StartProcess());
    capture_.Clear();

    EXPECT_EQ(controller_->StopProcess(), row.stopped);
    EXPECT_EQ(launcher_.Process(i)->Events(), row.events);
    // Exactly two lines: the stop announcement and the row's outcome.
    EXPECT_THAT(capture_.Lines(), ElementsAre(Line(Level::info, stopping), row.last));

    // Whatever the outcome, the instance is forgotten: a second stop has nothing to do.
    capture_.Clear();
    EXPECT_TRUE(controller_->StopProcess());
    EXPECT_TRUE(capture_.Lines().empty());
  }
}

TEST_F(ControllerPolicyTest, StartUsesExecutableDirectoryAndReplacesOldInstance) {
  // The first instance ends on terminate, so replacing it takes only one check.
  launcher_.SetScript({.endsOnTerminate = true});
  ASSERT_TRUE(controller_->StartProcess());
  ASSERT_EQ(launcher_.Calls().size(), 1u);
  EXPECT_EQ(launcher_.Calls()[0].executable, executable_);
  EXPECT_EQ(launcher_.Calls()[0].workingDirectory, directory_);
  EXPECT_THAT(capture_.Lines(), ElementsAre(Line(Level::info, StartedLine(101))));

  // A second start stops the first instance before it launches the next.
  capture_.Clear();
  ASSERT_TRUE(controller_->StartProcess());
  // The old instance gets a graceful stop that succeeds at its first query.
  EXPECT_EQ(launcher_.Process(0)->Events(), (std::vector<std::string>{"terminate", "query"}));
  EXPECT_THAT(capture_.Lines(),
              ElementsAre(Line(Level::info, "Stopping ORV process (graceful termination)"),
                          Line(Level::info, "ORV process terminated successfully (attempt 1)"),
                          Line(Level::info, StartedLine(102))));
}

TEST_F(ControllerPolicyTest, StartFailures) {
  // An old instance that will not end blocks the start; it is forgotten, so the next start
  // launches without a stop.
  launcher_.SetScript({.endsOnKill = false});
  ASSERT_TRUE(controller_->StartProcess());
  capture_.Clear();
  // The stop of the old instance fails, so no second launch happens; the count stays at one.
  EXPECT_FALSE(controller_->StartProcess());
  EXPECT_EQ(launcher_.Calls().size(), 1u);
  EXPECT_THAT(
      capture_.Lines(),
      ElementsAre(
          Line(Level::info, "Stopping ORV process (graceful termination)"),
          Line(Level::err, "ORV process still running after 3 termination attempts"),
          Line(Level::err,
               "Cannot start new ORV process - old instance still running and won't shut down")));

  // A launch the system refuses is logged with its error number.
  capture_.Clear();
  // The launcher reports 13 with no process, and the controller logs that number as it stands.
  launcher_.FailWith(13);
  EXPECT_FALSE(controller_->StartProcess());
  EXPECT_EQ(launcher_.Calls().size(), 2u);
  EXPECT_THAT(
      capture_.Lines(),
      ElementsAre(Line(Level::err, "Failed to start ORV process (error 13): " + executable_)));

  // Without a path there is nothing to start and nothing to say.
  ORVController unset(ORVControllerTimings{}, launcher_, clock_);
  capture_.Clear();
  EXPECT_FALSE(unset.StartProcess());
  // Still two: the controller without a path never reaches the launcher.
  EXPECT_EQ(launcher_.Calls().size(), 2u);
  EXPECT_TRUE(capture_.Lines().empty());
}

TEST_F(ControllerPolicyTest, IdleControllerStopsAtOnce) {
  ORVController idle(ORVControllerTimings{}, launcher_, clock_);
  // With no process, stop succeeds without logging or querying.
  EXPECT_TRUE(idle.StopProcess());
  // Never started, so stopping the monitor neither sleeps nor logs.
  idle.StopMonitoring();
  EXPECT_TRUE(capture_.Lines().empty());
  EXPECT_TRUE(launcher_.Calls().empty());
  EXPECT_TRUE(clock_.Sleeps().empty());
}

TEST_F(ControllerPolicyTest, RunningProcessIsPolledOncePerSecondByOneThread) {
  ASSERT_TRUE(controller_->StartProcess());
  controller_->StartMonitoring(nullptr);
  // If a second thread ran, its sleeps would add to the recorded count and the check at 449 would
  // fail.
  controller_->StartMonitoring(nullptr);  // refused: one monitoring thread at a time
  // The sleeps to +1 s through +5 s pass, each followed by one query, and the sleep toward +6 s
  // blocks.
  ASSERT_TRUE(clock_.RunUntil(kT0 + seconds(5)));

  // Five polls done, the sixth sleep waiting; the process only queried.
  EXPECT_EQ(clock_.Sleeps(), std::vector<milliseconds>(6, milliseconds(1000)));
  EXPECT_EQ(launcher_.Process(0)->Events(), std::vector<std::string>(5, "query"));
  EXPECT_EQ(launcher_.Calls().size(), 1u);
}

TEST_F(ControllerPolicyTest, ExitedProcessIsRestartedAfterDelay) {
  ASSERT_TRUE(controller_->StartProcess());
  controller_->StartMonitoring(nullptr);
  // Ten polls of a running process, no restarts.
  ASSERT_TRUE(clock_.RunUntil(kT0 + seconds(10)));
  capture_.Clear();

  launcher_.Process(0)->SetExited();
  // The poll at +11 s reports the exit, the 5 s delay runs to +16 s, and the stop of the ended
  // instance succeeds at its first check. Then pid 102 is polled until +21 s blocks.
  ASSERT_TRUE(clock_.RunUntil(kT0 + seconds(20)));
  // Seen at the poll of second 11, started again five seconds later.
  ASSERT_EQ(launcher_.Calls().size(), 2u);
  EXPECT_EQ(launcher_.Calls()[1].time, kT0 + seconds(16));
  EXPECT_THAT(capture_.Lines(),
              ElementsAre(Line(Level::warn, ExitedLine(1)),
                          Line(Level::info, "Stopping ORV process (graceful termination)"),
                          Line(Level::info, "ORV process terminated successfully (attempt 1)"),
                          Line(Level::info, StartedLine(102)), Line(Level::info, SuccessLine(1))));
}

TEST_F(ControllerPolicyTest, BudgetRunsOutAndRenewsAfterWindow) {
  // Every instance reports exited at its first query, so each poll after a launch sees an exit.
  launcher_.SetScript({.exited = true});  // every instance has ended by the next poll
  ASSERT_TRUE(controller_->StartProcess());
  controller_->StartMonitoring(nullptr);
  // The window starts at the first exit seen (second 1); restarts at 6, 12, ..., 30 use it up;
  // at second 122 more than 120 seconds have passed, and the restart at 127 opens a new window.
  ASSERT_TRUE(clock_.RunUntil(kT0 + seconds(127)));

  std::vector<TimePoint> launchTimes;
  for (const LaunchCall& call : launcher_.Calls()) launchTimes.push_back(call.time);
  EXPECT_THAT(launchTimes, ElementsAre(kT0, kT0 + seconds(6), kT0 + seconds(12), kT0 + seconds(18),
                                       kT0 + seconds(24), kT0 + seconds(30), kT0 + seconds(127)));
  EXPECT_THAT(capture_.Texts("ORV process exited"),
              ElementsAre(ExitedLine(1), ExitedLine(2), ExitedLine(3), ExitedLine(4), ExitedLine(5),
                          ExitedLine(1)));
  EXPECT_THAT(capture_.Texts("ORV restart successful"),
              ElementsAre(SuccessLine(1), SuccessLine(2), SuccessLine(3), SuccessLine(4),
                          SuccessLine(5), SuccessLine(1)));
  // Once a second from second 31 to 121, with the seconds since the window began.
  std::vector<std::string> exceeded;
  // The elapsed time runs from 30 at second 31 to 120 at second 121, 91 lines in all; at second
  // 122 the window renews.
  for (int elapsed = 30; elapsed <= 120; ++elapsed) {
    exceeded.push_back("ORV process exceeded maximum restart attempts (5 in " +
                       std::to_string(elapsed) + " seconds)");
  }
  EXPECT_THAT(capture_.Texts("ORV process exceeded"), ElementsAreArray(exceeded));
  // Every budget line must be an error, not only the texts.
  for (const LogLine& line : capture_.Lines()) {
    if (line.text.rfind("ORV process exceeded", 0) == 0) {
      EXPECT_EQ(line.level, Level::err);
    }
  }
}

TEST_F(ControllerPolicyTest, FailedRestartsDoNotUseTheBudget) {
  launcher_.SetScript({.exited = true});
  ASSERT_TRUE(controller_->StartProcess());
  // Set after the first launch, so only the restarts are refused.
  launcher_.FailWith(2);
  capture_.Clear();
  controller_->StartMonitoring(nullptr);
  ASSERT_TRUE(clock_.RunUntil(kT0 + seconds(18)));

  const LogLine failedStart =
      Line(Level::err, "Failed to start ORV process (error 2): " + executable_);
  const LogLine failedRestart = Line(Level::err, "Failed to restart ORV process");
  // The stop runs only the first time. After the refused launch no instance is left, so the next
  // polls at 7 and 13 s find none and report attempt 1 again without stopping anything. The
  // refused launches come at 6, 12 and 18 s.
  EXPECT_THAT(capture_.Lines(),
              ElementsAre(Line(Level::warn, ExitedLine(1)),
                          Line(Level::info, "Stopping ORV process (graceful termination)"),
                          Line(Level::info, "ORV process terminated successfully (attempt 1)"),
                          failedStart, failedRestart,  //
                          Line(Level::warn, ExitedLine(1)), failedStart, failedRestart,
                          Line(Level::warn, ExitedLine(1)), failedStart, failedRestart));

  capture_.Clear();
  launcher_.FailWith(0);
  // The poll at 19 s reports attempt 1 again, and the launch at 24 s succeeds with pid 102,
  // because refused launches used no pid.
  ASSERT_TRUE(clock_.RunUntil(kT0 + seconds(24)));
  EXPECT_THAT(capture_.Lines(),
              ElementsAre(Line(Level::warn, ExitedLine(1)), Line(Level::info, StartedLine(102)),
                          Line(Level::info, SuccessLine(1))));
}

TEST_F(ControllerPolicyTest, FailedQueryCountsAsGoneForMonitorAndAsRunningForStop) {
  // The first instance cannot be queried and survives a kill; later launches get the default
  // script.
  launcher_.SetScript({.queryFails = true, .endsOnKill = false});
  ASSERT_TRUE(controller_->StartProcess());
  launcher_.SetScript({});
  capture_.Clear();
  controller_->StartMonitoring(nullptr);
  // The poll at 1 s fails its query and treats the process as gone. At 6 s the stop's three checks
  // also fail, so the process counts as still running and the start is refused. The poll at 7 s
  // finds no instance, and the launch at 12 s succeeds.
  ASSERT_TRUE(clock_.RunUntil(kT0 + seconds(12)));

  EXPECT_THAT(
      capture_.Lines(),
      ElementsAre(
          Line(Level::err, "Failed to get ORV process exit code"), Line(Level::warn, ExitedLine(1)),
          Line(Level::info, "Stopping ORV process (graceful termination)"),
          Line(Level::err, "ORV process still running after 3 termination attempts"),
          Line(Level::err,
               "Cannot start new ORV process - old instance still running and won't shut down"),
          Line(Level::err, "Failed to restart ORV process"),
          // The abandoned instance is forgotten; the next poll finds none and starts afresh.
          Line(Level::warn, ExitedLine(1)), Line(Level::info, StartedLine(101 + 1)),
          Line(Level::info, SuccessLine(1))));
}

TEST_F(ControllerPolicyTest, ExecutableCheckAndMode) {
  fs::create_directory(dir_ / "folder");
  // Readable by its owner only, so the file exists and is regular but not executable.
  const std::string plain = WriteScript("plain", "exit 0", fs::perms::owner_read);
  const std::string missing = (dir_ / "missing").string();
  const std::string folder = (dir_ / "folder").string();

  const struct {
    std::string path;
    std::string warning;
  } rejected[] = {
      {missing, "ORV executable not found: " + missing},
      {folder, "ORV path is not a regular file: " + folder},
      {plain, "ORV executable is not executable: " + plain},
  };
  for (const auto& row : rejected) {
    SCOPED_TRACE(row.path);
    capture_.Clear();
    // Each rejection logs exactly one warning, which names the reason and the path.
    EXPECT_FALSE(ORVController::IsValidExecutable(row.path));
    EXPECT_THAT(capture_.Lines(), ElementsAre(Line(Level::warn, row.warning)));

    // Refused: back to interactive mode, the previous path kept.
    state_.setOperationMode(ORVConfigState::OperationMode::Controller);
    capture_.Clear();
    EXPECT_FALSE(controller_->SetExecutablePath(row.path, state_));
    EXPECT_EQ(state_.operationMode(), ORVConfigState::OperationMode::Interactive);
    EXPECT_EQ(controller_->GetExecutablePath(), executable_);
    EXPECT_THAT(
        capture_.Lines(),
        ElementsAre(Line(Level::warn, row.warning),
                    Line(Level::warn,
                         "Invalid or non-existent ORV executable; staying in interactive mode: " +
                             row.path)));
  }

  // A second valid executable, to show that a good path replaces the first and enters controller
  // mode.
  const std::string other = WriteScript("other-orv", "exit 0");
  capture_.Clear();
  EXPECT_TRUE(ORVController::IsValidExecutable(other));
  EXPECT_TRUE(capture_.Lines().empty());
  EXPECT_TRUE(controller_->SetExecutablePath(other, state_));
  EXPECT_EQ(state_.operationMode(), ORVConfigState::OperationMode::Controller);
  EXPECT_EQ(controller_->GetExecutablePath(), other);
  EXPECT_THAT(capture_.Lines(),
              ElementsAre(Line(Level::info, "Entering controller mode for ORV: " + other)));
}

// ---------------------------------------------------------------------------------------------
// Real child processes from shell scripts, with shortened timings.

ORVControllerTimings ShortTimings() {
  ORVControllerTimings timings;
  // Short timings keep the real-process tests fast. The log shows the 100 ms restart delay as "0
  // seconds", so whole seconds are printed.
  timings.pollPeriod = milliseconds(50);
  timings.restartDelay = milliseconds(100);
  // Waits between the three stop checks, 200, 300 and 500 ms; the last follows the kill.
  timings.stopWaits = {milliseconds(200), milliseconds(300), milliseconds(500)};
  return timings;
}

class ControllerProcessTest : public orvconfig::testing::ChildScriptTest {
 protected:
  void TearDown() override {
    // The controller ends the instance it started when destroyed, so it is reset before the
    // fixture's own teardown runs.
    controller_.reset();
    ChildScriptTest::TearDown();
  }

  // A controller over the system's launcher and clock, set to `executable`.
  ORVController& MakeController(const std::string& executable,
                                const ORVControllerTimings& timings = ShortTimings()) {
    // A second call replaces controller_, destroying the previous controller and ending its
    // instance (as in the slow test).
    controller_ = std::make_unique<ORVController>(timings, platform::SystemProcessLauncher(),
                                                  platform::SystemClock());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_TRUE(controller_->SetExecutablePath(executable, state_));
    capture_.Clear();
    return *controller_;
  }

  // Pid of the n-th child started (each script records its pid first).
  pid_t ChildPid(size_t index) {
    // Waits for the script of the index-th child to record its pid. If that never happens, it
    // returns -1 after the expectation fails.
    EXPECT_TRUE(WaitUntil([&] { return RecordedPids().size() > index; }));
    const std::vector<pid_t> pids = RecordedPids();
    return index < pids.size() ? pids[index] : -1;
  }

  LogCapture capture_;
  ORVConfigState state_ = MakeState();
  std::unique_ptr<ORVController> controller_;
};

TEST_F(ControllerProcessTest, StartRunsChildInItsDirectoryAndStopEndsIt) {
  // Shell syntax in the path must stay plain text: nothing runs the path through a shell.
  const fs::path home = dir_ / "orv home $(touch injected)";
  fs::create_directory(home);
  const std::string executable =
      WriteScript((home / "orv").lexically_relative(dir_.path()).string(),
                  "pwd -P > started-in.txt\nexec sleep 30");
  ORVController& controller = MakeController(executable);

  ASSERT_TRUE(controller.StartProcess());
  const pid_t pid = ChildPid(0);
  EXPECT_THAT(capture_.Texts("ORV process started"),
              ElementsAre("ORV process started (PID: " + std::to_string(pid) +
                          ") from directory: " + home.string()));
  ASSERT_TRUE(WaitUntil([&] { return !ReadTextFile(home / "started-in.txt").empty(); }));
  // Compared with the canonical path because pwd -P resolves symbolic links in the temporary
  // directory.
  EXPECT_EQ(ReadTextFile(home / "started-in.txt"), fs::canonical(home).string() + "\n");
  EXPECT_FALSE(fs::exists(home / "injected"));
  EXPECT_FALSE(fs::exists(dir_ / "injected"));

  capture_.Clear();
  EXPECT_TRUE(controller.StopProcess());
  // The stop returned only after the child ended and was collected, so its pid is gone.
  EXPECT_FALSE(ProcessExists(pid));
  const std::vector<LogLine> lines = capture_.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Stopping ORV process (graceful termination)");
  // The first check may come before the signal has been acted on.
  EXPECT_THAT(lines[1].text, StartsWith("ORV process terminated successfully (attempt "));

  // Destroying the controller ends the instance it started.
  ASSERT_TRUE(controller.StartProcess());
  const pid_t second = ChildPid(1);
  // Destroying the controller must stop the second child, since no StopProcess is called for it.
  controller_.reset();
  EXPECT_FALSE(ProcessExists(second));
}

TEST_F(ControllerProcessTest, ExitedChildIsRestartedUntilBudgetRunsOut) {
  // Each child appends one line and exits at once, so the monitor restarts it until the budget
  // runs out.
  ORVController& controller = MakeController(WriteScript("orv", "echo run >> runs.txt"));
  ASSERT_TRUE(controller.StartProcess());
  controller.StartMonitoring(nullptr);
  ASSERT_TRUE(WaitUntil(
      [&] { return capture_.Contains("ORV process exceeded maximum restart attempts (5 in "); }));
  controller.StopMonitoring();

  EXPECT_THAT(capture_.Texts("ORV process exited"),
              ElementsAre("ORV process exited, restarting in 0 seconds (attempt 1/5)",
                          "ORV process exited, restarting in 0 seconds (attempt 2/5)",
                          "ORV process exited, restarting in 0 seconds (attempt 3/5)",
                          "ORV process exited, restarting in 0 seconds (attempt 4/5)",
                          "ORV process exited, restarting in 0 seconds (attempt 5/5)"));
  EXPECT_THAT(
      capture_.Texts("ORV restart successful"),
      ElementsAre("ORV restart successful (attempt 1/5)", "ORV restart successful (attempt 2/5)",
                  "ORV restart successful (attempt 3/5)", "ORV restart successful (attempt 4/5)",
                  "ORV restart successful (attempt 5/5)"));
  // Each exited instance was read as ended at the first check of its stop.
  EXPECT_EQ(capture_.Texts("ORV process terminated successfully (attempt 1)").size(), 5u);
  // Six runs of four bytes each ("run\n"): the first start plus five restarts. The wait covers the
  // last child still writing.
  ASSERT_TRUE(WaitUntil([&] { return ReadTextFile(dir_ / "runs.txt").size() == 6 * 4; }));
  EXPECT_EQ(ReadTextFile(dir_ / "runs.txt"), "run\nrun\nrun\nrun\nrun\nrun\n");
}

TEST_F(ControllerProcessTest, ChildIgnoringTerminateIsKilledInLastWait) {
  ORVController& controller =
      MakeController(WriteScript("orv", "trap '' TERM\necho ready > ready.txt\nexec sleep 30"));
  ASSERT_TRUE(controller.StartProcess());
  const pid_t stubborn = ChildPid(0);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "ready.txt"); }));
  // Before the exec the child is still the shell, which is a different case from sleep ignoring
  // the signal.
  std::this_thread::sleep_for(milliseconds(50));  // let the shell reach the exec
  capture_.Clear();

  // The restart cannot replace an instance that survives the first two waits.
  const auto before = std::chrono::steady_clock::now();
  // A start with an instance that will not end is refused, as with the fakes.
  EXPECT_FALSE(controller.StartProcess());
  // At least the first two waits, 200 and 300 ms, passed before the kill.
  EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(200 + 300));
  EXPECT_THAT(
      capture_.Lines(),
      ElementsAre(
          Line(Level::info, "Stopping ORV process (graceful termination)"),
          Line(Level::err, "ORV process still running after 3 termination attempts"),
          Line(Level::err,
               "Cannot start new ORV process - old instance still running and won't shut down")));
  // The kill before the last wait ended it, and the wait collected it.
  EXPECT_FALSE(ProcessExists(stubborn));

  // Forgotten: the next start launches without a stop.
  capture_.Clear();
  ASSERT_TRUE(controller.StartProcess());
  // With an empty prefix every line matches, so the only line logged is the start.
  EXPECT_THAT(capture_.Texts(""), ElementsAre(StartsWith("ORV process started (PID: ")));
}

TEST_F(ControllerProcessTest, DeletedExecutableFailsEveryRestart) {
  const std::string executable = WriteScript("orv", "exec sleep 30");
  ORVController& controller = MakeController(executable);
  ASSERT_TRUE(controller.StartProcess());
  controller.StartMonitoring(nullptr);
  // Removed while the child runs, so only later launches find no file.
  fs::remove(executable);
  // Ending the child leaves the monitor with an exited instance and restarts to try.
  ASSERT_TRUE(controller.StopProcess());

  ASSERT_TRUE(
      WaitUntil([&] { return capture_.Texts("Failed to restart ORV process").size() >= 3; }));
  controller.StopMonitoring();
  for (const std::string& text : capture_.Texts("Failed to start ORV process")) {
    EXPECT_EQ(text, "Failed to start ORV process (error 2): " + executable);
  }
  for (const std::string& text : capture_.Texts("ORV process exited")) {
    // Refused launches do not use the budget, so every exit report stays at attempt 1.
    EXPECT_EQ(text, "ORV process exited, restarting in 0 seconds (attempt 1/5)");
  }
  EXPECT_GE(capture_.Texts("Failed to start ORV process").size(), 3u);
  EXPECT_TRUE(capture_.Texts("ORV restart successful").empty());
}

// ---------------------------------------------------------------------------------------------
// The program's own timings; slow (about 20 seconds), so kept apart from the quick run.

class ControllerSlowTest : public ControllerProcessTest {};

TEST_F(ControllerSlowTest, RestartAndStopAtDefaultTimings) {
  // Default timings: a 1 s poll and a 5 s restart delay, as the time checks at 769 and 770 assume.
  ORVController& controller = MakeController(WriteScript("orv", "exit 0"), ORVControllerTimings{});
  ASSERT_TRUE(controller.StartProcess());
  controller.StartMonitoring(nullptr);
  ASSERT_TRUE(WaitUntil([&] { return capture_.Contains("ORV restart successful"); }, seconds(60)));
  controller.StopMonitoring();

  std::vector<LogLine> lines = capture_.Lines();
  // Six lines in all: start, exit, stop, termination, restart and success.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_THAT(lines[0].text, StartsWith("ORV process started (PID: "));
  EXPECT_EQ(lines[1],
            Line(Level::warn, "ORV process exited, restarting in 5 seconds (attempt 1/5)"));
  EXPECT_EQ(lines[2].text, "Stopping ORV process (graceful termination)");
  EXPECT_EQ(lines[3].text, "ORV process terminated successfully (attempt 1)");
  EXPECT_THAT(lines[4].text, StartsWith("ORV process started (PID: "));
  EXPECT_EQ(lines[5], Line(Level::info, "ORV restart successful (attempt 1/5)"));
  // The exit is seen no sooner than one poll period after the start.
  EXPECT_GE(lines[1].time - lines[0].time, milliseconds(900));
  // The restart succeeds about the restart delay after the exit report.
  EXPECT_GE(lines[5].time - lines[1].time, milliseconds(4900));

  // A child that ignores the request to end costs the first two waits; then it is killed.
  ORVController& stubbornController =
      MakeController(WriteScript("stubborn", "trap '' TERM\necho ready > ready.txt\nexec sleep 60"),
                     ORVControllerTimings{});
  ASSERT_TRUE(stubbornController.StartProcess());
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "ready.txt"); }));
  std::this_thread::sleep_for(milliseconds(50));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(stubbornController.StopProcess());
  // The default first two waits, 2000 and 3000 ms, pass before the kill.
  EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(2000 + 3000));
  // Every child either controller started has ended, the stubborn one included.
  for (pid_t pid : RecordedPids()) EXPECT_FALSE(ProcessExists(pid)) << pid;
}

}  // namespace
}  // namespace orvconfig
