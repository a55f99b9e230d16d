#pragma once

#include <SDL.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model/orv_config_state.h"
#include "panes/background.h"
#include "panes/orv_window.h"
#include "process/orv_controller.h"

namespace orvconfig {
class RemoteWebServer;
class WebSocketApiHandler;
}  // namespace orvconfig

namespace orvconfig::app {

// Result of one step of the application: start-up, one loop iteration, one event. The loop runs
// while steps return Continue; Failure makes the process exit with status 1.
enum class AppResult : int { Continue = 0, Success = 1, Failure = 2 };

struct AppState;

// The door through which the two listeners reach the record. Connection threads may still be
// inside a notification when tear-down starts (a session reports Closed after the server's stop
// stopped waiting for it), so the listeners hold the gate, not the record: tear-down closes it
// (state = nullptr) under its mutex, after which no listener touches the record again.
//
// Thread-safe: `mutex` guards `state`; it is held for the whole of one listener call and taken
// with no other lock of the shell held.
struct ListenerGate {
  std::mutex mutex;
  AppState* state = nullptr;
};

// The record of one run of the application, owned by the shell from start-up to tear-down.
//
// Threads: everything but the three fields marked "any thread" belongs to the main thread
// (start-up, loop, events, tear-down). Other threads reach the shell only through the two
// listeners, which touch pendingStateChange and needsRedraw (atomics) and the SDL event queue;
// the listeners are unregistered before the record is destroyed.
struct AppState {
  AppState() = default;
  // For tests: a controller with its own timing, launcher and clock.
  AppState(const ORVControllerTimings& timings, platform::ProcessLauncher& launcher,
           platform::Clock& clock)
      : controller(timings, launcher, clock) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The shared application state; set during start-up once the video subsystem runs (its first
  // use reads the monitors).
  ORVConfigState* configState = nullptr;
  // One pane per WindowSpec, in document order.
  std::vector<ORV_Window> panes;
  // No window while `background.window` is null.
  BackgroundWindow background;
  std::shared_ptr<boost::asio::io_context> ioContext;
  std::shared_ptr<RemoteWebServer> webServer;
  std::shared_ptr<WebSocketApiHandler> apiHandler;
  // Runs RemoteWebServer::Run; joined in tear-down.
  std::thread serverThread;
  // Any thread: the last StateChangeOrigin reported (as its integer value), 0 for none.
  std::atomic<int32_t> pendingStateChange{0};
  // Any thread: something changed that should be drawn.
  std::atomic<bool> needsRedraw{true};
  // Position of the primary monitor in configState->monitors(); all ones for none.
  uint64_t primaryMonitorIndex = std::numeric_limits<uint64_t>::max();
  bool openBrowser = true;
  // The event type of connection notices (registered with SDL at start-up).
  uint32_t userEventType = 0;
  SDL_Cursor* defaultCursor = nullptr;
  ORVController controller;
  // Whether background and panes are to exist; false in controller mode while no session is open.
  bool uiVisible = true;
  // End of the period during which the background window is kept above other windows.
  std::chrono::steady_clock::time_point raiseUntil{};
  bool raiseActive = false;

  // Handles of the two listeners registered with configState; 0 while not registered.
  std::shared_ptr<ListenerGate> listenerGate = std::make_shared<ListenerGate>();
  uint64_t stateListenerHandle = 0;
  uint64_t connectionListenerHandle = 0;
  // Frames drawn and loop iterations run so far: lets tests check that an idle loop draws nothing.
  uint64_t framesDrawn = 0;
  uint64_t iterations = 0;
};

// One connection event on its way from a connection thread to the main thread: allocated by the
// connection listener, carried by an SDL user event (data1), freed by the event handler.
struct ConnectionNotice {
  ORVConfigState::WebSocketConnectionEvent event;
  // WebSocket sessions open after the event.
  uint64_t activeSessions = 0;
};

}  // namespace orvconfig::app
