/*
 * Starts and stops the display application through an injected launcher and keeps it alive with a
 * monitoring thread. StartProcess and the thread's restart both go through StartProcessLocked,
 * which first ends any known instance with StopProcessLocked. The thread polls on the injected
 * clock without the lock, then under mutex_ inspects process_ and counts restarts per window in
 * windowStart_ and restartCount_. The stopRequested_ flag is checked after each sleep, and the
 * destructor ends the thread before it stops the process.
 */
#include "process/orv_controller.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <shared_mutex>

#include "model/orv_config_state.h"

namespace orvconfig {

namespace {

// Must match the three entries of timings_.stopWaits, which StopProcessLocked indexes with attempt
// - 1.
constexpr int kStopChecks = 3;

}  // namespace

ORVController::ORVController()
    : ORVController(ORVControllerTimings{}, platform::SystemProcessLauncher(),
                    platform::SystemClock()) {}

ORVController::ORVController(const ORVControllerTimings& timings,
                             platform::ProcessLauncher& launcher, platform::Clock& clock)
    : timings_(timings), launcher_(launcher), clock_(clock) {}

// Monitoring is stopped first so that the thread cannot start a new instance after the stop below.
ORVController::~ORVController() {
  StopMonitoring();
  StopProcess();
}

// Every enumerator returns from the switch; the final return only covers a value outside the
// enumeration.
bool ORVController::IsValidExecutable(const std::string& path) {
  switch (platform::CheckExecutable(path)) {
    case platform::ExecutableCheck::kOk:
      return true;
    case platform::ExecutableCheck::kNotFound:
      spdlog::warn("ORV executable not found: {}", path);
      return false;
    case platform::ExecutableCheck::kNotRegularFile:
      spdlog::warn("ORV path is not a regular file: {}", path);
      return false;
    case platform::ExecutableCheck::kInvalidExtension:
      spdlog::warn("ORV executable has invalid extension (expected .exe/.com/.bat/.cmd): {}", path);
      return false;
    case platform::ExecutableCheck::kNotExecutable:
      spdlog::warn("ORV executable is not executable: {}", path);
      return false;
  }
  return false;
}

// The state lock and mutex_ are taken one after the other, never together.
bool ORVController::SetExecutablePath(const std::string& path, ORVConfigState& state) {
  if (IsValidExecutable(path)) {
    {
      std::unique_lock stateLock(state.mutex());
      state.setOperationMode(ORVConfigState::OperationMode::Controller);
    }
    {
      std::lock_guard lock(mutex_);
      executablePath_ = path;
    }
    spdlog::info("Entering controller mode for ORV: {}", path);
    return true;
  }
  spdlog::warn("Invalid or non-existent ORV executable; staying in interactive mode: {}", path);
  std::unique_lock stateLock(state.mutex());
  state.setOperationMode(ORVConfigState::OperationMode::Interactive);
  return false;
}

std::string ORVController::GetExecutablePath() const {
  std::lock_guard lock(mutex_);
  return executablePath_;
}

bool ORVController::StartProcess() {
  std::lock_guard lock(mutex_);
  return StartProcessLocked();
}

bool ORVController::StopProcess() {
  std::lock_guard lock(mutex_);
  return StopProcessLocked();
}

bool ORVController::StartProcessLocked() {
  if (executablePath_.empty()) return false;
  if (!StopProcessLocked()) {
    spdlog::error("Cannot start new ORV process - old instance still running and won't shut down");
    return false;
  }
  // For example, "/opt/orv/bin/orv" runs in "/opt/orv/bin"; a bare file name has an empty parent
  // path.
  const std::string workingDirectory =
      std::filesystem::path(executablePath_).parent_path().string();
  platform::LaunchResult launched = launcher_.Launch(executablePath_, workingDirectory);
  if (!launched.process) {
    spdlog::error("Failed to start ORV process (error {}): {}", launched.error, executablePath_);
    return false;
  }
  process_ = std::move(launched.process);
  spdlog::info("ORV process started (PID: {}) from directory: {}", process_->id(),
               workingDirectory);
  return true;
}

// With the default timings, attempt 1 checks and then waits 2 s, attempt 2 checks and then waits 3
// s, and attempt 3 checks, kills and then waits 5 s. The loop then gives up without checking
// again.
bool ORVController::StopProcessLocked() {
  if (!process_) return true;
  spdlog::info("Stopping ORV process (graceful termination)");
  process_->Terminate();
  for (int attempt = 1; attempt <= kStopChecks; ++attempt) {
    // A failed query counts as still running.
    if (process_->QueryState() == platform::ProcessState::kExited) {
      process_.reset();
      spdlog::info("ORV process terminated successfully (attempt {})", attempt);
      return true;
    }
    // Where the polite request can be refused, the last wait follows a kill.
    if (attempt == kStopChecks) process_->Kill();
    process_->WaitForExit(timings_.stopWaits[attempt - 1]);
  }
  spdlog::error("ORV process still running after 3 termination attempts");
  // The handle is dropped even though the process may still run, so a later start is not blocked
  // by it.
  process_.reset();
  return false;
}

void ORVController::StartMonitoring(void* /*context*/) {
  if (monitorThread_.joinable()) return;
  // The flag is reset so that a thread started after StopMonitoring does not end at once.
  stopRequested_ = false;
  monitorThread_ = std::thread(&ORVController::MonitorLoop, this);
}

void ORVController::StopMonitoring() {
  stopRequested_ = true;
  if (monitorThread_.joinable()) monitorThread_.join();
}

void ORVController::MonitorLoop() {
  const auto delaySeconds =
      std::chrono::duration_cast<std::chrono::seconds>(timings_.restartDelay).count();
  while (!stopRequested_) {
    clock_.SleepFor(timings_.pollPeriod);
    if (stopRequested_) return;

    int32_t attempt = 0;
    {
      std::lock_guard lock(mutex_);
      // A null process_ is handled like an exited one: no instance is known, so the loop goes on
      // to restart it.
      if (process_) {
        const platform::ProcessState state = process_->QueryState();
        if (state == platform::ProcessState::kRunning) continue;
        if (state == platform::ProcessState::kQueryFailed) {
          spdlog::error("Failed to get ORV process exit code");
        }
      }
      const platform::Clock::TimePoint now = clock_.Now();
      // Because windowStart_ starts at the clock's epoch, the first exit normally opens a window.
      // For example, with a 120 s window, once five restarts have succeeded, exits are only logged
      // until more than 120 s have passed since windowStart_.
      if (now - windowStart_ > timings_.restartWindow) {
        windowStart_ = now;
        restartCount_ = 0;
        attempt = 1;
      } else if (restartCount_ >= MAX_RESTARTS) {
        spdlog::error("ORV process exceeded maximum restart attempts ({} in {} seconds)",
                      restartCount_,
                      std::chrono::duration_cast<std::chrono::seconds>(now - windowStart_).count());
        // Leaves the lock and polls again; no restart happens until the window runs out.
        continue;
      } else {
        attempt = restartCount_ + 1;
      }
    }

    spdlog::warn("ORV process exited, restarting in {} seconds (attempt {}/{})", delaySeconds,
                 attempt, MAX_RESTARTS);
    // The delay runs without the lock, so StartProcess and StopProcess are not blocked during it.
    clock_.SleepFor(timings_.restartDelay);
    if (stopRequested_) return;

    std::lock_guard lock(mutex_);
    // StartProcessLocked runs the stop steps on the old handle first, so a query failure here can
    // add the stop waits before the new launch. Only a successful start uses up the restart
    // budget.
    if (StartProcessLocked()) {
      ++restartCount_;
      spdlog::info("ORV restart successful (attempt {}/{})", restartCount_, MAX_RESTARTS);
    } else {
      spdlog::error("Failed to restart ORV process");
    }
  }
}

}  // namespace orvconfig
