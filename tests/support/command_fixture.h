#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "model/orv_config_state.h"
#include "model/preferences.h"
#include "model/screentype.h"
#include "model/windowspec.h"
#include "server/command_context.h"
#include "support/temp_dir.h"

namespace orvconfig::testing {

// One line logged through spdlog's default logger.
struct LogLine {
  spdlog::level::level_enum level;
  std::string text;

  bool operator==(const LogLine&) const = default;
  friend void PrintTo(const LogLine& line, std::ostream* out) {
    *out << spdlog::level::to_string_view(line.level).data() << ": " << line.text;
  }
};

// While it exists, the default logger is one that records every line instead of
// printing it. The previous default logger comes back afterwards. Not for
// concurrent use by several tests.
class CommandLog {
 public:
  CommandLog() : previous_(spdlog::default_logger()), sink_(std::make_shared<Sink>()) {
    auto logger = std::make_shared<spdlog::logger>("command-log", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~CommandLog() { spdlog::set_default_logger(previous_); }
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;

  std::vector<LogLine> Lines() const {
    std::lock_guard lock(sink_->linesMutex);
    return sink_->lines;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& message) override {
      std::lock_guard lock(linesMutex);
      lines.push_back({message.level, std::string(message.payload.begin(), message.payload.end())});
    }
    void flush_() override {}

    mutable std::mutex linesMutex;
    std::vector<LogLine> lines;
  };

  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<Sink> sink_;
};

// A state of its own (one 1920 x 1080 primary monitor at the desktop origin,
// one network interface), preferences in a temporary directory, and a context
// whose callables record what a command asked for. The listeners record every
// notification together with whether the document lock was free at that moment,
// which every command must guarantee (replies included).
class CommandTest : public ::testing::Test {
 public:
  using Origin = ORVConfigState::StateChangeOrigin;
  using ConnectionEvent = ORVConfigState::WebSocketConnectionEvent;

  // What reached the outside world, in order.
  struct Event {
    enum class Kind { Notify, ConnectionChange, Reply, QuitBroadcast, CloseAll };
    Kind kind;
    std::string text;  // reply payload
    int value = 0;     // origin, connection event or quit flag
    uint64_t count = 0;
  };

 protected:
  static std::vector<MonitorInfo> DefaultMonitors() {
    MonitorInfo monitor;
    monitor.setId(0);
    monitor.setBounds(0, 0, 1920, 1080);
    monitor.setMode(1920, 1080, 60);
    monitor.setPrimary(true);
    return {monitor};
  }

  explicit CommandTest(std::vector<MonitorInfo> monitors = DefaultMonitors())
      : state_(std::move(monitors), {{"eth0", "192.168.1.20", "192.168.1.255"}}),
        preferences_(dir_ / "config") {
    state_.RegisterStateChangeListener([this](Origin origin) {
      Record({Event::Kind::Notify, {}, static_cast<int>(origin)});
    });
    state_.RegisterWebSocketConnectionListener([this](ConnectionEvent event, uint64_t count) {
      Record({Event::Kind::ConnectionChange, {}, static_cast<int>(event), count});
    });
  }

  ~CommandTest() override { EXPECT_TRUE(lockFreeAtEveryNotification_); }

  CommandContext Context() {
    return CommandContext{
        state_,
        preferences_,
        [this](const std::string& payload) {
          Record({Event::Kind::Reply, payload});
        },
        [this](bool showReconnect) {
          Record({Event::Kind::QuitBroadcast, {}, showReconnect ? 1 : 0});
        },
        [this] {
          Record({Event::Kind::CloseAll, {}});
        },
        [] { return uint64_t{2}; },
    };
  }

  static boost::json::object Json(const char* text) { return boost::json::parse(text).as_object(); }

  // Windows of the given types at (10 * i, 20 * i), 100 x 80, border 2.
  void SetWindows(const std::vector<int>& types, int selected = -1, bool dirty = false) {
    std::unique_lock lock(state_.mutex());
    std::vector<WindowSpec>& windows = state_.config().windowSpecs();
    windows.clear();
    for (std::size_t i = 0; i < types.size(); ++i) {
      const int position = static_cast<int>(i);
      windows.emplace_back(ScreenType::ForIndex(types[i]), 10 * position, 20 * position, 100, 80, 2,
                           std::nullopt, false);
    }
    state_.setSelectedIndex(selected);
    state_.setDirty(dirty);
  }

  std::vector<WindowSpec> Windows() const {
    std::shared_lock lock(state_.mutex());
    return state_.config().windowSpecs();
  }
  int Selected() const {
    std::shared_lock lock(state_.mutex());
    return state_.selectedIndex();
  }
  bool Dirty() const {
    std::shared_lock lock(state_.mutex());
    return state_.dirty();
  }
  std::string Path() const {
    std::shared_lock lock(state_.mutex());
    return state_.configPath();
  }

  std::vector<Event::Kind> EventKinds() const {
    std::vector<Event::Kind> kinds;
    for (const Event& event : events_) kinds.push_back(event.kind);
    return kinds;
  }
  std::vector<int> Notifications() const {
    std::vector<int> origins;
    for (const Event& event : events_) {
      if (event.kind == Event::Kind::Notify) origins.push_back(event.value);
    }
    return origins;
  }
  std::vector<std::string> Replies() const {
    std::vector<std::string> replies;
    for (const Event& event : events_) {
      if (event.kind == Event::Kind::Reply) replies.push_back(event.text);
    }
    return replies;
  }

  TempDir dir_;
  ORVConfigState state_;
  Preferences preferences_;
  // Read by the test's own thread once the commands have returned.
  std::vector<Event> events_;
  // Set by tests that run commands on several threads at once, where another
  // command may hold the document lock while one notifies.
  bool concurrent_ = false;

 private:
  void Record(Event event) {
    std::lock_guard lock(eventsMutex_);
    if (!concurrent_ && !LockIsFree()) {
      lockFreeAtEveryNotification_ = false;
    }
    events_.push_back(std::move(event));
  }

  bool LockIsFree() {
    if (!state_.mutex().try_lock()) return false;
    state_.mutex().unlock();
    return true;
  }

  std::mutex eventsMutex_;
  bool lockFreeAtEveryNotification_ = true;
};

}  // namespace orvconfig::testing
