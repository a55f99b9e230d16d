#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/process.h"

namespace orvconfig {

class ORVConfigState;

// Every time span of the controller. The defaults are the program's; tests shorten them.
struct ORVControllerTimings {
  // Pause between two looks at the process by the monitoring thread.
  std::chrono::milliseconds pollPeriod{1000};
  // Pause between seeing the process gone and starting it again. Logged in whole seconds.
  std::chrono::milliseconds restartDelay{5000};
  // Length of one restart-counting window; a new window starts at the first exit seen after
  // more than this time since the current window began.
  std::chrono::milliseconds restartWindow{120000};
  // Waits after the first, second and third exit check of a stop.
  std::array<std::chrono::milliseconds, 3> stopWaits{std::chrono::milliseconds{2000},
                                                     std::chrono::milliseconds{3000},
                                                     std::chrono::milliseconds{5000}};
};

// Starts the display application (ORV), stops it, and keeps it running: a monitoring thread looks
// at the process once per poll period and starts it again when it has exited, at most
// MAX_RESTARTS times per restart window.
//
// Thread-safe. StartProcess, StopProcess, SetExecutablePath and GetExecutablePath may be called
// from any thread; they are serialised with the monitoring thread's inspect-and-restart step by
// mutex_. StartMonitoring, StopMonitoring and the destructor belong to one owning thread (the
// main thread). The monitoring thread sleeps without the lock and holds it while it inspects and
// while it restarts the process, which includes the waits of stopping an old instance.
class ORVController {
 public:
  // Automatic restarts allowed per restart window.
  static constexpr int MAX_RESTARTS = 5;

  // The system's launcher and clock with the default timings. Nothing is started.
  ORVController();
  // `launcher` and `clock` must outlive the controller. Nothing is started.
  ORVController(const ORVControllerTimings& timings, platform::ProcessLauncher& launcher,
                platform::Clock& clock);

  // Stops monitoring (waiting for the thread), then StopProcess(): the display application this
  // controller started ends with it.
  ~ORVController();

  ORVController(const ORVController&) = delete;
  ORVController& operator=(const ORVController&) = delete;

  // True when `path` can be started as the display application. Logs a warning naming the path
  // when it is missing, not a regular file, or not executable by this user (on Windows: without
  // one of the extensions .exe, .com, .bat, .cmd).
  static bool IsValidExecutable(const std::string& path);

  // With a valid executable: switches `state` to controller mode, keeps the path, returns true.
  // Otherwise switches `state` to interactive mode and keeps the previous path; false. Takes
  // state.mutex() exclusively: call it without holding that lock.
  bool SetExecutablePath(const std::string& path, ORVConfigState& state);

  // The path kept by SetExecutablePath; empty before.
  std::string GetExecutablePath() const;

  // Stops the instance this controller started, if any, then starts a new one with the
  // executable's directory as working directory. True when a new instance was started; false
  // without a path (no log line), when the old instance would not end, or when the start failed.
  // Does not touch the restart budget. May block for the three stop waits.
  bool StartProcess();

  // Ends the instance this controller started: asks it to end, then checks its exit state up to
  // three times with a wait after each (the last wait is preceded by a kill where the system
  // allows a process to refuse the request). True when no instance is left: none was known or it
  // was seen to exit. False when it was still running at the third check; it is then forgotten
  // all the same.
  bool StopProcess();

  // Starts the monitoring thread. `context` is accepted for the caller's convenience and not
  // used. Does nothing while a monitoring thread exists (one not yet ended by StopMonitoring).
  void StartMonitoring(void* context);

  // Asks the monitoring thread to end and waits for it. The thread looks at the request between
  // its steps, so this can take up to one poll period, or a restart delay and a start.
  void StopMonitoring();

 private:
  // Steps of StartProcess and StopProcess; the caller holds mutex_.
  bool StartProcessLocked();
  bool StopProcessLocked();

  void MonitorLoop();

  // Constant after construction.
  const ORVControllerTimings timings_;
  platform::ProcessLauncher& launcher_;
  platform::Clock& clock_;

  // State below is protected by mutex_.
  std::string executablePath_;
  std::unique_ptr<platform::Process> process_;  // null when no instance is known
  platform::Clock::TimePoint windowStart_{};    // the clock's epoch until the first window
  int32_t restartCount_ = 0;                    // successful automatic restarts in the window

  std::atomic<bool> stopRequested_{false};
  // Touched only by the owning thread.
  std::thread monitorThread_;

  mutable std::mutex mutex_;
};

}  // namespace orvconfig
