#pragma once

// Records what is logged through spdlog's default logger while an object of RecordedLog exists;
// the previous default logger comes back afterwards. One per test, not shared between tests.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvconfig::testing {

class RecordedLog {
 public:
  struct Line {
    spdlog::level::level_enum level;
    std::string text;
  };

  RecordedLog() : previous_(spdlog::default_logger()), sink_(std::make_shared<Sink>()) {
    auto logger = std::make_shared<spdlog::logger>("recorded", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~RecordedLog() { spdlog::set_default_logger(previous_); }
  RecordedLog(const RecordedLog&) = delete;
  RecordedLog& operator=(const RecordedLog&) = delete;

  std::vector<Line> Lines() const {
    std::lock_guard lock(sink_->linesMutex);
    return sink_->lines;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Line& line : Lines()) texts.push_back(line.text);
    return texts;
  }
  // True when a line with exactly this text was logged at this level.
  bool Has(spdlog::level::level_enum level, const std::string& text) const {
    const std::vector<Line> lines = Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line& line) { return line.level == level && line.text == text; });
  }
  void Clear() {
    std::lock_guard lock(sink_->linesMutex);
    sink_->lines.clear();
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex linesMutex;
    std::vector<Line> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
      std::lock_guard lock(linesMutex);
      lines.push_back({message.level, std::string(message.payload.begin(), message.payload.end())});
    }
    void flush_() override {}
  };

  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace orvconfig::testing
