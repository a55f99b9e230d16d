/*
 * Backs LogCapture with one recording sink and logger, created on first use and kept for the rest
 * of the process. Every LogCapture call goes through InstalledSink, which also makes the capturing
 * logger the default again if something else replaced it. The sink stores each line's level and
 * text under its own mutex and wakes waiters through a condition variable. That lets WaitFor and
 * WaitForContaining block until a matching line arrives from any thread.
 */
#include "support/log_capture.h"

#include <spdlog/details/null_mutex.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace orvconfig::testing {

namespace {

// Records level and message text only; the line pattern is the logging module's business.
class RecordingSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  std::vector<LogCapture::Line> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  template <typename Predicate>
  bool WaitUntil(std::chrono::milliseconds timeout, Predicate predicate) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked against lines already recorded before sleeping and again on each
    // notify, so a line logged before the wait began is still found; at timeout the result is the
    // predicate's last value.
    return changed_.wait_for(lock, timeout, [&] { return predicate(lines_); });
  }

 protected:
  // The base sink's lock is a null_mutex, so mutex_ alone guards lines_ and pairs with the
  // condition variable.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::lock_guard lock(mutex_);
    lines_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    changed_.notify_all();
  }
  void flush_() override {}

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<LogCapture::Line> lines_;
};

std::mutex g_install_mutex;
// Never destroyed: a detached server thread may log at any time until the process ends.
std::shared_ptr<RecordingSink>* g_sink = nullptr;
std::shared_ptr<spdlog::logger>* g_logger = nullptr;

RecordingSink& InstalledSink() {
  std::lock_guard lock(g_install_mutex);
  // Created once, under g_install_mutex, so concurrent first calls share one sink and one logger.
  if (g_sink == nullptr) {
    g_sink = new std::shared_ptr<RecordingSink>(std::make_shared<RecordingSink>());
    g_logger = new std::shared_ptr<spdlog::logger>(
        std::make_shared<spdlog::logger>("orvconfig-test-capture", *g_sink));
    (*g_logger)->set_level(spdlog::level::trace);
  }
  // Checked on every call, so if other code set a different default logger in the meantime,
  // capture resumes with the next LogCapture call.
  if (spdlog::default_logger_raw() != g_logger->get()) spdlog::set_default_logger(*g_logger);
  return **g_sink;
}

bool Matches(const LogCapture::Line& line, spdlog::level::level_enum level,
             std::string_view message) {
  return line.level == level && line.message == message;
}

bool MatchesFragment(const LogCapture::Line& line, spdlog::level::level_enum level,
                     std::string_view fragment) {
  return line.level == level && line.message.find(fragment) != std::string::npos;
}

}  // namespace

// Each new LogCapture starts from an empty record, discarding lines logged earlier, including
// those from server threads still running.
LogCapture::LogCapture() { InstalledSink().Clear(); }

LogCapture::~LogCapture() = default;

std::vector<LogCapture::Line> LogCapture::Lines() const { return InstalledSink().Lines(); }

int LogCapture::Count(spdlog::level::level_enum level, std::string_view message) const {
  int count = 0;
  // Counts over the copy returned by Lines(), so lines logged by other threads during the count
  // are not seen.
  for (const Line& line : Lines()) count += Matches(line, level, message) ? 1 : 0;
  return count;
}

int LogCapture::CountContaining(spdlog::level::level_enum level, std::string_view fragment) const {
  int count = 0;
  for (const Line& line : Lines()) count += MatchesFragment(line, level, fragment) ? 1 : 0;
  return count;
}

bool LogCapture::WaitFor(spdlog::level::level_enum level, std::string_view message,
                         std::chrono::milliseconds timeout) const {
  return InstalledSink().WaitUntil(timeout, [&](const std::vector<Line>& lines) {
    for (const Line& line : lines) {
      if (Matches(line, level, message)) return true;
    }
    return false;
  });
}

bool LogCapture::WaitForContaining(spdlog::level::level_enum level, std::string_view fragment,
                                   std::chrono::milliseconds timeout) const {
  return InstalledSink().WaitUntil(timeout, [&](const std::vector<Line>& lines) {
    for (const Line& line : lines) {
      if (MatchesFragment(line, level, fragment)) return true;
    }
    return false;
  });
}

void LogCapture::Clear() { InstalledSink().Clear(); }

// For example, a warn-level line "x" becomes "[warning] x".
std::string LogCapture::Dump() const {
  std::string text;
  for (const Line& line : Lines()) {
    const auto level = spdlog::level::to_string_view(line.level);
    text.append("[").append(level.data(), level.size()).append("] ");
    text.append(line.message).append("\n");
  }
  return text;
}

}  // namespace orvconfig::testing
