/*
 * Checks ORVConfigState on instances built from fixed monitor and interface lists, so most tests
 * depend on neither the process-wide instance nor the host. The tests cover the defaults, the
 * accessors, handle numbering, notification delivery (including listeners that lock, register,
 * unregister or notify from inside a call), exception propagation, the two refresh methods and a
 * multi-threaded edit-and-notify run. The refresh tests need the SDL video subsystem in a known
 * state. They skip when it is already up. The dummy-video fixture starts it with SDL's dummy
 * driver and stops it again around each test.
 */
#include "model/orv_config_state.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/screentype.h"
#include "model/windowspec.h"

namespace orvconfig {
namespace {

using Origin = ORVConfigState::StateChangeOrigin;
using ConnectionEvent = ORVConfigState::WebSocketConnectionEvent;

// Marks the fixture's one interface entry, so the refresh test can tell that
// RefreshNetworkInterfaces replaced the injected list rather than appending to it.
constexpr const char* kInjectedInterfaceName = "injected-interface-name";

// A state of the test's own, with fixed lists: no display or network query.
class ORVConfigStateTest : public ::testing::Test {
 protected:
  // The monitor sits left of the origin (x = -1920), so a negative position must survive storage.
  // Its id 3 is not what a refresh would assign to a single display (index 0).
  static std::vector<MonitorInfo> OneMonitor() {
    MonitorInfo monitor;
    monitor.setId(3);
    monitor.setBounds(-1920, 0, 1920, 1080);
    monitor.setPrimary(true);
    monitor.setName("Left");
    return {monitor};
  }

  // gtest builds a new fixture object for each test, so every test starts with empty listener
  // lists and handles counting from 1.
  ORVConfigState state_{OneMonitor(), {{kInjectedInterfaceName, "192.168.1.20", "192.168.1.255"}}};
};

TEST_F(ORVConfigStateTest, FreshStateHasDefaults) {
  EXPECT_EQ(state_.webServerPort(), 8080);
  EXPECT_EQ(state_.selectedIndex(), -1);
  EXPECT_EQ(state_.operationMode(), ORVConfigState::OperationMode::Interactive);
  EXPECT_FALSE(state_.dirty());
  EXPECT_FALSE(state_.quitRequested());
  EXPECT_EQ(state_.configPath(), "");
  EXPECT_EQ(state_.orvExecutablePath(), "");
  EXPECT_TRUE(state_.config().windowSpecs().empty());
  // A fresh ORVConfig holds port 0 and no windows, so the document starts empty rather than
  // preloaded.
  EXPECT_EQ(state_.config().udpPort(), 0);

  // ASSERT rather than EXPECT, so the test stops before indexing [0] on an empty list.
  ASSERT_EQ(state_.monitors().size(), 1u);
  EXPECT_EQ(state_.monitors()[0].id(), 3);
  EXPECT_EQ(state_.monitors()[0].x(), -1920);
  EXPECT_EQ(state_.monitors()[0].name(), "Left");
  ASSERT_EQ(state_.networkInterfaces().size(), 1u);
  EXPECT_EQ(state_.networkInterfaces()[0].interfaceName, kInjectedInterfaceName);
  EXPECT_EQ(state_.networkInterfaces()[0].address, "192.168.1.20");
  EXPECT_EQ(state_.networkInterfaces()[0].broadcast, "192.168.1.255");
}

TEST_F(ORVConfigStateTest, AccessorsStoreWhatTheyAreGiven) {
  state_.setDirty(true);
  state_.setSelectedIndex(4);
  state_.setConfigPath("/tmp/cockpit/ORV_config.xml");
  // 65535 is the largest uint16_t, so the port must be stored without wrapping.
  state_.setWebServerPort(65535);
  state_.setOrvExecutablePath("/opt/orv/orv");
  state_.setOperationMode(ORVConfigState::OperationMode::Controller);
  state_.config().setUdpPort(9099);
  state_.requestQuit(true);

  // Reading through a const reference exercises the const overload of config() and the other const
  // getters.
  const ORVConfigState& readOnly = state_;
  EXPECT_TRUE(readOnly.dirty());
  EXPECT_EQ(readOnly.selectedIndex(), 4);
  EXPECT_EQ(readOnly.configPath(), "/tmp/cockpit/ORV_config.xml");
  EXPECT_EQ(readOnly.webServerPort(), 65535);
  EXPECT_EQ(readOnly.orvExecutablePath(), "/opt/orv/orv");
  EXPECT_EQ(readOnly.operationMode(), ORVConfigState::OperationMode::Controller);
  EXPECT_EQ(readOnly.config().udpPort(), 9099);
  EXPECT_TRUE(readOnly.quitRequested());

  // Setting the values back shows the setters also accept the defaults (-1, empty path, false) and
  // not only changes away from them.
  state_.setDirty(false);
  state_.setSelectedIndex(-1);
  state_.setConfigPath("");
  state_.requestQuit(false);
  EXPECT_FALSE(state_.dirty());
  EXPECT_EQ(state_.selectedIndex(), -1);
  EXPECT_EQ(state_.configPath(), "");
  EXPECT_FALSE(state_.quitRequested());
}

TEST(MonitorInfoTest, FreshRecordIsZeroWithUnitScale) {
  const MonitorInfo monitor;
  // Every int getter goes through one loop, so a field left uninitialised shows up here. The
  // floats and the bool are checked separately below.
  for (int value : {monitor.id(), monitor.x(), monitor.y(), monitor.width(), monitor.height(),
                    monitor.physicalWidth(), monitor.physicalHeight(), monitor.workX(),
                    monitor.workY(), monitor.workWidth(), monitor.workHeight(), monitor.modeWidth(),
                    monitor.modeHeight(), monitor.refreshRate()}) {
    EXPECT_EQ(value, 0);
  }
  EXPECT_EQ(monitor.scaleX(), 1.0f);
  EXPECT_EQ(monitor.scaleY(), 1.0f);
  EXPECT_FALSE(monitor.isPrimary());
  EXPECT_EQ(monitor.name(), "");
}

TEST_F(ORVConfigStateTest, HandlesCountUpPerListAndAreNeverReused) {
  auto noopState = [](Origin) {};
  auto noopConnection = [](ConnectionEvent, uint64_t) {};

  // The counter stores the last handle given out and is never decremented. After handles 1 and 2,
  // unregistering 1 still leaves 3 as the next handle.
  EXPECT_EQ(state_.RegisterStateChangeListener(noopState), 1u);
  EXPECT_EQ(state_.RegisterStateChangeListener(noopState), 2u);
  state_.UnregisterStateChangeListener(1);
  EXPECT_EQ(state_.RegisterStateChangeListener(noopState), 3u);

  // The connection list counts on its own.
  EXPECT_EQ(state_.RegisterWebSocketConnectionListener(noopConnection), 1u);
  EXPECT_EQ(state_.RegisterWebSocketConnectionListener(noopConnection), 2u);
  state_.UnregisterWebSocketConnectionListener(2);
  EXPECT_EQ(state_.RegisterWebSocketConnectionListener(noopConnection), 3u);
  // The state list continues at 4 after three connection registrations, showing that the two
  // counters are independent.
  EXPECT_EQ(state_.RegisterStateChangeListener(noopState), 4u);
}

TEST_F(ORVConfigStateTest, EmptyCallablesAreRefusedAndUnknownHandlesIgnored) {
  int stateCalls = 0;
  int connectionCalls = 0;
  // `{}` builds an empty std::function, which registration refuses with 0.
  EXPECT_EQ(state_.RegisterStateChangeListener({}), 0u);
  EXPECT_EQ(state_.RegisterWebSocketConnectionListener({}), 0u);
  // A refused callable consumes no handle.
  EXPECT_EQ(state_.RegisterStateChangeListener([&](Origin) { ++stateCalls; }), 1u);
  EXPECT_EQ(state_.RegisterWebSocketConnectionListener(
                [&](ConnectionEvent, uint64_t) { ++connectionCalls; }),
            1u);

  // 0 is never handed out and 99 was never issued, so both unregister calls must do nothing and
  // leave the registered listeners in place.
  for (uint64_t unknown : {uint64_t{0}, uint64_t{99}}) {
    state_.UnregisterStateChangeListener(unknown);
    state_.UnregisterWebSocketConnectionListener(unknown);
  }
  state_.NotifyStateChange(Origin::Structure);
  state_.NotifyWebSocketConnectionChange(ConnectionEvent::Opened, 1);
  EXPECT_EQ(stateCalls, 1);
  EXPECT_EQ(connectionCalls, 1);
}

TEST_F(ORVConfigStateTest, EveryListenerReceivesEveryNotificationInOrder) {
  std::vector<Origin> first;
  std::vector<Origin> second;
  std::vector<std::pair<ConnectionEvent, uint64_t>> connections;
  // Listener order is unspecified, so each listener records into its own vector. Only the order
  // within one listener, which follows the synchronous call order, is compared.
  state_.RegisterStateChangeListener([&](Origin origin) { first.push_back(origin); });
  state_.RegisterStateChangeListener([&](Origin origin) { second.push_back(origin); });
  state_.RegisterWebSocketConnectionListener(
      [&](ConnectionEvent event, uint64_t value) { connections.emplace_back(event, value); });

  const std::vector<Origin> origins = {Origin::Structure, Origin::LocalPane, Origin::RemoteEdit,
                                       Origin::LocalPane};
  for (Origin origin : origins) state_.NotifyStateChange(origin);
  state_.NotifyWebSocketConnectionChange(ConnectionEvent::Opened, 1);
  state_.NotifyWebSocketConnectionChange(ConnectionEvent::ConfigSaved, 1);
  state_.NotifyWebSocketConnectionChange(ConnectionEvent::Closed, 0);

  EXPECT_EQ(first, origins);
  EXPECT_EQ(second, origins);
  const std::vector<std::pair<ConnectionEvent, uint64_t>> expected = {
      {ConnectionEvent::Opened, 1},
      {ConnectionEvent::ConfigSaved, 1},
      {ConnectionEvent::Closed, 0}};
  EXPECT_EQ(connections, expected);
}

TEST_F(ORVConfigStateTest, UnregisteredListenerIsNotCalledAgain) {
  int calls = 0;
  const uint64_t handle = state_.RegisterStateChangeListener([&](Origin) { ++calls; });
  state_.NotifyStateChange(Origin::Structure);
  // Unregistering between two synchronous notifications must stop delivery, so the count stays at
  // 1.
  state_.UnregisterStateChangeListener(handle);
  state_.NotifyStateChange(Origin::Structure);
  EXPECT_EQ(calls, 1);
}

TEST_F(ORVConfigStateTest, ListenerMayUnregisterItselfDuringNotification) {
  int stateCalls = 0;
  int connectionCalls = 0;
  int stayingCalls = 0;
  uint64_t stateHandle = 0;
  uint64_t connectionHandle = 0;
  // The lambda captures stateHandle by reference, and the variable is assigned before any
  // notification. The self-unregister therefore removes the right entry. Over three rounds this
  // gives 1, 1 and 3 calls.
  stateHandle = state_.RegisterStateChangeListener([&](Origin) {
    ++stateCalls;
    state_.UnregisterStateChangeListener(stateHandle);
  });
  state_.RegisterStateChangeListener([&](Origin) { ++stayingCalls; });
  connectionHandle = state_.RegisterWebSocketConnectionListener([&](ConnectionEvent, uint64_t) {
    ++connectionCalls;
    state_.UnregisterWebSocketConnectionListener(connectionHandle);
  });

  for (int i = 0; i < 3; ++i) {
    state_.NotifyStateChange(Origin::RemoteEdit);
    state_.NotifyWebSocketConnectionChange(ConnectionEvent::Opened, 1);
  }
  EXPECT_EQ(stateCalls, 1);
  EXPECT_EQ(connectionCalls, 1);
  EXPECT_EQ(stayingCalls, 3);
}

// No lock of the state is held during a call: a listener can read the document under the shared
// lock, change it under the exclusive lock, register a listener and notify again.
TEST_F(ORVConfigStateTest, ListenerMayLockRegisterAndNotifyDuringNotification) {
  std::vector<Origin> seen;
  int lateCalls = 0;
  int portSeen = -1;
  // Outer Structure call: it reads port 9099 under the shared lock, sets dirty under the exclusive
  // lock, registers the late listener and then notifies LocalPane. That nested call takes a fresh
  // copy of the list, so the late listener hears it. The connection listener's RemoteEdit reaches
  // both listeners, so lateCalls ends at 2.
  state_.RegisterStateChangeListener([&](Origin origin) {
    seen.push_back(origin);
    // The early return stops recursion. Without it the nested LocalPane notification would
    // register and notify again without end.
    if (origin != Origin::Structure) return;
    {
      std::shared_lock<std::shared_mutex> lock(state_.mutex());
      portSeen = state_.config().udpPort();
    }
    {
      std::unique_lock<std::shared_mutex> lock(state_.mutex());
      state_.setDirty(true);
    }
    state_.RegisterStateChangeListener([&](Origin) { ++lateCalls; });
    state_.NotifyStateChange(Origin::LocalPane);
  });
  state_.RegisterWebSocketConnectionListener([&](ConnectionEvent event, uint64_t) {
    if (event == ConnectionEvent::Opened) state_.NotifyStateChange(Origin::RemoteEdit);
  });

  {
    // The port is written under the exclusive lock, and that lock is released before notifying,
    // because notifying while holding the document lock is not allowed.
    std::unique_lock<std::shared_mutex> lock(state_.mutex());
    state_.config().setUdpPort(9099);
  }
  state_.NotifyStateChange(Origin::Structure);
  state_.NotifyWebSocketConnectionChange(ConnectionEvent::Opened, 1);

  EXPECT_EQ(portSeen, 9099);
  EXPECT_TRUE(state_.dirty());
  // The nested notification reached the listener registered inside the outer call, and the
  // connection listener's notification reached both.
  EXPECT_EQ(seen, (std::vector<Origin>{Origin::Structure, Origin::LocalPane, Origin::RemoteEdit}));
  EXPECT_EQ(lateCalls, 2);
}

// A listener registered during a notification works on a copy of the list: it first hears the
// next notification.
TEST_F(ORVConfigStateTest, ListenerRegisteredDuringNotificationStartsWithTheNextOne) {
  int lateCalls = 0;
  bool registered = false;
  state_.RegisterStateChangeListener([&](Origin) {
    // The guard limits the registration to one. Otherwise the second notification would add
    // another late listener, and lateCalls would count more than one listener.
    if (registered) return;
    registered = true;
    state_.RegisterStateChangeListener([&](Origin) { ++lateCalls; });
  });
  state_.NotifyStateChange(Origin::Structure);
  EXPECT_EQ(lateCalls, 0);
  state_.NotifyStateChange(Origin::Structure);
  EXPECT_EQ(lateCalls, 1);
}

TEST_F(ORVConfigStateTest, ListenerExceptionReachesCallerAndLeavesListsUsable) {
  int calls = 0;
  // Only the throwing listener is registered, so this checks propagation and lock release, not the
  // skipping of the remaining listeners.
  const uint64_t throwing = state_.RegisterStateChangeListener(
      [](Origin) { throw std::runtime_error("listener failed"); });
  EXPECT_THROW(state_.NotifyStateChange(Origin::Structure), std::runtime_error);

  // The list mutex was released on the way out.
  state_.UnregisterStateChangeListener(throwing);
  state_.RegisterStateChangeListener([&](Origin) { ++calls; });
  state_.NotifyStateChange(Origin::Structure);
  EXPECT_EQ(calls, 1);
}

TEST_F(ORVConfigStateTest, RefreshNetworkInterfacesListsNoLoopbackAddress) {
  // This queries the real network stack. On a host with no up, non-loopback IPv4 adapter the loop
  // does not run and only the replacement of the injected list matters.
  state_.RefreshNetworkInterfaces();
  for (const ORVConfigState::NetworkInterface& entry : state_.networkInterfaces()) {
    SCOPED_TRACE(entry.interfaceName + " " + entry.address);
    EXPECT_FALSE(entry.address.empty());
    // Any address starting with 127. is loopback, and the refresh excludes loopback adapters.
    EXPECT_FALSE(entry.address.starts_with("127."));
    EXPECT_FALSE(entry.broadcast.empty());
    // Longer than any interface name the system allows: only the injected entry has it.
    EXPECT_NE(entry.interfaceName, kInjectedInterfaceName) << "the injected list was not replaced";
  }
}

TEST_F(ORVConfigStateTest, RefreshMonitorsWithoutVideoGivesEmptyList) {
  // With video already up, the refresh would read real displays and the empty-list expectation
  // would not hold.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "video already initialised";
  state_.RefreshMonitors();
  EXPECT_TRUE(state_.monitors().empty());
}

// SDL's dummy video driver offers one 1024 x 768 display at the origin without DPI information.
class ORVConfigStateDummyVideoTest : public ORVConfigStateTest {
 protected:
  void SetUp() override {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "video already initialised";
    // The caller's SDL_VIDEODRIVER value is saved so that TearDown can restore it, or remove the
    // variable when it was unset.
    if (const char* previous = std::getenv("SDL_VIDEODRIVER")) previousDriver_ = previous;
    // SDL reads the driver variable when the video subsystem starts, so it must be set before
    // SDL_InitSubSystem.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // This is set only after initialisation succeeds. A failed ASSERT or a skip returns from SetUp
    // first, and TearDown then does not quit a subsystem this fixture never started.
    initialised_ = true;
  }

  void TearDown() override {
    // The subsystem is quit before the environment variable is restored, so later tests find video
    // uninitialised and the driver setting as it was before.
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (previousDriver_) {
      setenv("SDL_VIDEODRIVER", previousDriver_->c_str(), 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
  }

  std::optional<std::string> previousDriver_;
  bool initialised_ = false;
};

// Expectations compare against SDL's own answers for display 0 rather than against fixed numbers,
// so only the copying into MonitorInfo is checked.
TEST_F(ORVConfigStateDummyVideoTest, RefreshMonitorsReadsTheOneDisplay) {
  ASSERT_EQ(SDL_GetNumVideoDisplays(), 1);
  SDL_Rect bounds;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0) << SDL_GetError();
  const char* sdlName = SDL_GetDisplayName(0);

  state_.RefreshMonitors();

  ASSERT_EQ(state_.monitors().size(), 1u);
  const MonitorInfo& monitor = state_.monitors()[0];
  // The id is the display index (0 here), not anything SDL reports about the display.
  EXPECT_EQ(monitor.id(), 0);
  EXPECT_TRUE(monitor.isPrimary());
  EXPECT_EQ(monitor.x(), bounds.x);
  EXPECT_EQ(monitor.y(), bounds.y);
  EXPECT_EQ(monitor.width(), bounds.w);
  EXPECT_EQ(monitor.height(), bounds.h);
  EXPECT_GT(monitor.width(), 0);
  EXPECT_GT(monitor.height(), 0);
  // For the dummy display, the work area and the mode both equal the full bounds.
  EXPECT_EQ(monitor.workX(), bounds.x);
  EXPECT_EQ(monitor.workY(), bounds.y);
  EXPECT_EQ(monitor.workWidth(), bounds.w);
  EXPECT_EQ(monitor.workHeight(), bounds.h);
  EXPECT_EQ(monitor.modeWidth(), bounds.w);
  EXPECT_EQ(monitor.modeHeight(), bounds.h);
  // The dummy driver reports no physical size, and 0 is the documented value for unknown.
  EXPECT_EQ(monitor.physicalWidth(), 0);
  EXPECT_EQ(monitor.physicalHeight(), 0);
  EXPECT_EQ(monitor.scaleX(), 1.0f);
  EXPECT_EQ(monitor.scaleY(), 1.0f);
  // A null name from SDL must become an empty string rather than being passed through.
  EXPECT_EQ(monitor.name(), sdlName != nullptr ? sdlName : "");
}

// Several threads edit the document under the exclusive lock and notify after releasing it, while
// listeners read the document under the shared lock and other threads come and go as listeners.
// Each edit appends a window, selects it and writes two more fields that must agree with it; a
// reader that sees them disagree saw a torn edit.
TEST_F(ORVConfigStateTest, ConcurrentEditsNotificationsAndReadersStayConsistent) {
  // 4 writers × 300 edits gives 1200 edits, and so 1200 windows and 1200 notifications.
  constexpr int kWriters = 4;
  constexpr int kEditsPerWriter = 300;

  std::atomic<int> consistentReads{0};
  std::atomic<int> tornReads{0};
  std::atomic<int> pending{0};  // as the main loop keeps its pending origin
  // The origin goes into an atomic as soon as the call starts, before the lock, the way the main
  // loop records a pending origin. The read then takes the shared lock, so it sees a document
  // between two complete edits.
  auto readingListener = [&](Origin origin) {
    pending.store(static_cast<int>(origin));
    std::shared_lock<std::shared_mutex> lock(state_.mutex());
    const int port = state_.config().udpPort();
    const std::vector<WindowSpec>& windows = state_.config().windowSpecs();
    const int selected = state_.selectedIndex();
    // Consistent means the selection points at the last window, and that window's x, the UDP port
    // and the path all hold the same value. A writer sets all of these under one exclusive lock.
    const bool agree = selected >= 0 && static_cast<size_t>(selected) + 1 == windows.size() &&
                       windows[static_cast<size_t>(selected)].x() == port &&
                       state_.configPath() == std::to_string(port);
    (agree ? consistentReads : tornReads).fetch_add(1);
  };
  state_.RegisterStateChangeListener(readingListener);
  // The same listener is registered twice, so each notification counts two reads. That gives the 2
  // × 1200 expected below.
  state_.RegisterStateChangeListener(readingListener);

  std::atomic<bool> stop{false};
  std::atomic<int> churnCalls{0};
  std::thread churn([&] {
    while (!stop.load()) {
      uint64_t handle = 0;
      {
        // Registering under the document lock is the one allowed nesting of the two locks.
        std::unique_lock<std::shared_mutex> lock(state_.mutex());
        // The churn listeners only bump churnCalls, which is never checked. They exist to make
        // registration and unregistration race with the copies taken by notifications.
        handle = state_.RegisterStateChangeListener([&](Origin) { churnCalls.fetch_add(1); });
      }
      std::this_thread::yield();
      state_.UnregisterStateChangeListener(handle);
    }
  });
  std::thread connections([&] {
    uint64_t handle = state_.RegisterWebSocketConnectionListener([&](ConnectionEvent, uint64_t) {
      std::shared_lock<std::shared_mutex> lock(state_.mutex());
      (void)state_.dirty();
    });
    while (!stop.load()) state_.NotifyWebSocketConnectionChange(ConnectionEvent::Opened, 1);
    state_.UnregisterWebSocketConnectionListener(handle);
  });

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEditsPerWriter; ++i) {
        // w × 300 + i gives every edit a distinct value from 0 to 1199, so two writers never
        // produce the same value.
        const int value = w * kEditsPerWriter + i;
        {
          std::unique_lock<std::shared_mutex> lock(state_.mutex());
          state_.config().addWindowSpec(
              WindowSpec(ScreenType::ForIndex(0), value, 0, 400, 300, 10, std::nullopt, false));
          state_.config().setUdpPort(value);
          // The selection is computed from the list size under the same lock that appended the
          // window, so it always names the window just added.
          state_.setSelectedIndex(static_cast<int>(state_.config().windowSpecs().size()) - 1);
          state_.setConfigPath(std::to_string(value));
          state_.setDirty(true);
        }
        // The notification happens after the lock scope closes, which the state requires, and it
        // alternates between RemoteEdit and LocalPane.
        state_.NotifyStateChange(i % 2 == 0 ? Origin::RemoteEdit : Origin::LocalPane);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  // Stop is raised only after all writers have joined, so the churn and connection threads run for
  // the whole edit phase.
  stop.store(true);
  churn.join();
  connections.join();

  EXPECT_EQ(tornReads.load(), 0);
  EXPECT_EQ(consistentReads.load(), 2 * kWriters * kEditsPerWriter);
  // Origins are 1 to 3, so a non-zero value shows that at least one listener call recorded its
  // origin.
  EXPECT_NE(pending.load(), 0);
  EXPECT_TRUE(state_.dirty());
  EXPECT_EQ(state_.config().windowSpecs().size(), static_cast<size_t>(kWriters * kEditsPerWriter));
}

}  // namespace
}  // namespace orvconfig
