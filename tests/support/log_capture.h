#pragma once

#include <spdlog/common.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orvconfig::testing {

// Collects the lines logged through spdlog's default logger, from every thread.
//
// The first LogCapture installs a capturing logger as the process-wide default and keeps it
// installed for the rest of the process (threads of a server under test may still be logging
// while a test ends, and spdlog reads the default logger without a lock); each LogCapture starts
// with an empty record. Only one LogCapture should be alive at a time. Thread-safe.
class LogCapture {
 public:
  struct Line {
    spdlog::level::level_enum level;
    std::string message;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> Lines() const;
  // Number of lines at `level` whose message is exactly `message`.
  int Count(spdlog::level::level_enum level, std::string_view message) const;
  bool Has(spdlog::level::level_enum level, std::string_view message) const {
    return Count(level, message) > 0;
  }
  // Number of lines at `level` whose message contains `fragment`.
  int CountContaining(spdlog::level::level_enum level, std::string_view fragment) const;
  // Waits until a line at `level` with exactly this message has been logged.
  bool WaitFor(spdlog::level::level_enum level, std::string_view message,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Waits until a line at `level` containing `fragment` has been logged.
  bool WaitForContaining(spdlog::level::level_enum level, std::string_view fragment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  void Clear();
  // All lines as "[level] message", one a line, for failure messages.
  std::string Dump() const;
};

}  // namespace orvconfig::testing
