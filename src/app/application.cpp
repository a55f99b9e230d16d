/*
 * Runs the application shell. AppInit builds the AppState record, starts SDL, reads the command
 * line, logs the library and GL setup, finds the primary monitor, builds the interactive UI unless
 * in controller mode, then registers the state listener, starts the web server and display
 * application, and registers the connection listener. RunMainLoop alternates event handling with
 * AppIterate at a fixed rate; AppIterate applies the last pending state change, hides or draws the
 * UI and ends the raise period. Other threads reach the main thread only through the listener
 * gate: state changes as an atomic origin, connection events as heap notices carried by SDL user
 * events. AppQuit tears everything down in reverse order.
 */
#include "app/application.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/monitor_report.h"
#include "app/pane_set.h"
#include "app/startup_config.h"
#include "logging/logging.h"
#include "model/preferences.h"
#include "platform/browser.h"
#include "platform/quit_signals.h"
#include "server/remote_web_server.h"
#include "server/websocket_api_handler.h"

namespace orvconfig::app {

namespace {

using OperationMode = ORVConfigState::OperationMode;
using StateChangeOrigin = ORVConfigState::StateChangeOrigin;
using ConnectionEvent = ORVConfigState::WebSocketConnectionEvent;

// The recent-files limit handed to Preferences during start-up.
constexpr std::size_t kMaxRecentFiles = 5;
// The profile mask value of an OpenGL ES context.
constexpr int kProfileMaskEs = 0x0004;

// Both helpers hold the shared lock only for the read and return a copy, so callers never hold the
// lock afterwards.
OperationMode ModeOf(const AppState* state) {
  std::shared_lock lock(state->configState->mutex());
  return state->configState->operationMode();
}

uint16_t PortOf(const AppState* state) {
  std::shared_lock lock(state->configState->mutex());
  return state->configState->webServerPort();
}

int GlAttribute(SDL_GLattr attribute) {
  int value = 0;
  // The call's result is ignored, so a failed query yields 0.
  SDL_GL_GetAttribute(attribute, &value);
  return value;
}

const char* YesNo(int value) { return value != 0 ? "yes" : "no"; }

void LogContextLine(int major, int minor, int profile) {
  // Any mask other than the ES value, including the 0 requested at start-up, is printed as "Core".
  spdlog::info("  Context: {}.{} (Profile: {})", major, minor,
               profile == kProfileMaskEs ? "ES" : "Core");
}

void DestroyPanes(AppState* state) {
  for (ORV_Window& pane : state->panes) pane.Destroy();
  state->panes.clear();
}

bool BackgroundExists(const AppState* state) { return state->background.window != nullptr; }

void StartBrowserThread(uint16_t port) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  try {
    // The thread is detached so that the main thread never waits for the browser; the URL is
    // captured by value because the thread can outlive this call, and std::thread throws
    // system_error when no thread can be started.
    std::thread([url] {
      if (!platform::OpenUrlInDefaultBrowser(url)) {
        spdlog::warn("Failed to open browser for URL {}", url);
      }
    }).detach();
  } catch (const std::system_error&) {
    spdlog::warn("Failed to open browser for URL {}", url);
  }
}

// Steps 10 and 11 of start-up: the library's version, driver and displays, then the GL
// attributes requested for every context. Returns the context version and profile read back.
void ReportLibraryAndRequestGl(int& major, int& minor, int& profile) {
  SDL_version version;
  SDL_GetVersion(&version);
  spdlog::info("SDL Version: {}.{}.{}", version.major, version.minor, version.patch);
  const char* driver = SDL_GetCurrentVideoDriver();
  spdlog::info("SDL Video Driver: {}", driver != nullptr ? driver : "None");
  spdlog::info("Number of displays: {}", std::max(0, SDL_GetNumVideoDisplays()));

  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
  // Version 2.0 with profile mask 0 is requested; LogContextLine then prints "2.0 (Profile:
  // Core)".
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
  major = GlAttribute(SDL_GL_CONTEXT_MAJOR_VERSION);
  minor = GlAttribute(SDL_GL_CONTEXT_MINOR_VERSION);
  profile = GlAttribute(SDL_GL_CONTEXT_PROFILE_MASK);
  spdlog::info("OpenGL Configuration:");
  LogContextLine(major, minor, profile);
}

// Step 14 in interactive mode. False when the renderer cannot be initialised (the background
// window is destroyed again); a background window that cannot be created is not a failure.
bool CreateInteractiveUi(AppState* state, int major, int minor, int profile) {
  // A failed load is not fatal; it is only reported when the document really has no windows.
  if (!LoadStartupConfig(*state->configState, state->controller)) {
    bool empty;
    {
      std::shared_lock lock(state->configState->mutex());
      empty = state->configState->config().windowSpecs().empty();
    }
    if (empty) {
      spdlog::info("No recent config or template loaded; starting with an empty window list.");
    }
  }
  state->background = CreateBackgroundWindow(state->configState->monitors());
  // Without a background window there is nothing to draw into, so start-up goes on with no
  // renderer and AppIterate skips drawing.
  if (!BackgroundExists(state)) return true;

  spdlog::info("OpenGL ES Configuration (actual context):");
  LogContextLine(major, minor, profile);
  spdlog::info("  Color buffer: R{}G{}B{}A{}", GlAttribute(SDL_GL_RED_SIZE),
               GlAttribute(SDL_GL_GREEN_SIZE), GlAttribute(SDL_GL_BLUE_SIZE),
               GlAttribute(SDL_GL_ALPHA_SIZE));
  spdlog::info("  Depth/Stencil: D{}/S{}", GlAttribute(SDL_GL_DEPTH_SIZE),
               GlAttribute(SDL_GL_STENCIL_SIZE));
  spdlog::info("  Double buffering: {}, Accelerated: {}", YesNo(GlAttribute(SDL_GL_DOUBLEBUFFER)),
               YesNo(GlAttribute(SDL_GL_ACCELERATED_VISUAL)));
  if (!ORV_Window::InitializeRenderer(state->background.gl)) {
    spdlog::error("Failed to initialize GLES2 renderer.");
    // The window is destroyed again so the record holds no background without a renderer when
    // AppQuit runs.
    DestroyBackgroundWindow(&state->background);
    return false;
  }
  return true;
}

// Step 16: the handler, the server and its thread. False (logged) when the server cannot listen.
bool StartWebServer(AppState* state) {
  uint16_t port = PortOf(state);
  try {
    state->ioContext = std::make_shared<boost::asio::io_context>();
    // Any constructor that throws here ends start-up with a logged error; the handler and the
    // server share the same requested port.
    state->apiHandler = std::make_shared<WebSocketApiHandler>(port);
    state->webServer =
        std::make_shared<RemoteWebServer>(*state->ioContext, "0.0.0.0", port, state->apiHandler);
  } catch (const std::exception& e) {
    spdlog::error("Failed to start remote server: {}", e.what());
    return false;
  }
  // Port 0 lets the system choose; from here on the state holds the port really listened on, so
  // that the log line and the browser's address name it.
  if (state->webServer->port() != port) {
    port = state->webServer->port();
    // A unique lock because the shared state is written.
    std::unique_lock lock(state->configState->mutex());
    state->configState->setWebServerPort(port);
  }
  try {
    // The lambda holds its own shared_ptr so the server lives as long as Run; exceptions are
    // caught inside the thread because one escaping a thread function calls std::terminate.
    state->serverThread = std::thread([server = state->webServer] {
      try {
        server->Run();
      } catch (const std::exception& e) {
        spdlog::error("Remote server stopped: {}", e.what());
      }
    });
  } catch (const std::system_error& e) {
    spdlog::error("Failed to start remote server: {}", e.what());
    return false;
  }
  spdlog::info("Remote server listening on http://0.0.0.0:{}/", port);
  return true;
}

void StartDisplayApplication(AppState* state) {
  // Interactive mode shows the UI at once; in controller mode both outcomes below keep it hidden
  // until a connection opens.
  if (ModeOf(state) != OperationMode::Controller) {
    state->uiVisible = true;
    return;
  }
  if (state->controller.StartProcess()) {
    spdlog::info("Starting ORV monitoring thread");
    state->controller.StartMonitoring(state);
    state->uiVisible = false;
    spdlog::info("Controller mode: UI will be shown only when WebSocket connections are active");
  } else {
    spdlog::error("Failed to start ORV process; staying in controller mode");
    state->uiVisible = false;
  }
}

// The part of an iteration that follows a state change. Continue unless a rebuild failed.
AppResult ApplyPendingStateChange(AppState* state) {
  // exchange takes and clears the origin in one step, so a change stored after this point waits
  // for the next iteration. Listeners overwrite rather than queue: RemoteEdit followed by
  // Structure before one iteration leaves only Structure, which rebuilds every pane.
  const int32_t pending = state->pendingStateChange.exchange(0);
  if (pending == 0) return AppResult::Continue;
  state->needsRedraw.store(true);
  // Structure rebuilds all panes; RemoteEdit moves existing panes in place unless the window count
  // changed; any other origin only forces a redraw.
  if (pending == static_cast<int32_t>(StateChangeOrigin::Structure)) {
    return RebuildPanes(state);
  }
  if (pending == static_cast<int32_t>(StateChangeOrigin::RemoteEdit)) {
    std::vector<WindowSpec> specs;
    {
      std::shared_lock lock(state->configState->mutex());
      // Copied under the shared lock so the lock is not held while the panes update.
      specs = state->configState->config().windowSpecs();
    }
    if (specs.size() != state->panes.size()) return RebuildPanes(state);
    for (std::size_t i = 0; i < specs.size(); ++i) state->panes[i].UpdateGeometry(specs[i]);
  }
  return AppResult::Continue;
}

void HideUi(AppState* state) {
  spdlog::info("Hiding UI - destroying panes until next connection");
  // Panes go before the renderer is shut down, and the background window last.
  DestroyPanes(state);
  ORV_Window::ShutdownRenderer();
  DestroyBackgroundWindow(&state->background);
}

void RunRaisePeriod(AppState* state) {
  if (!state->raiseActive || !BackgroundExists(state)) return;
  // Inside the period the window is kept always-on-top on every iteration; once the period ends
  // the flag is cleared a single time and raiseActive stops further work.
  if (std::chrono::steady_clock::now() < state->raiseUntil) {
    SDL_SetWindowAlwaysOnTop(state->background.window, SDL_TRUE);
    return;
  }
  SDL_SetWindowAlwaysOnTop(state->background.window, SDL_FALSE);
  spdlog::info("Stopped periodic window raise");
  state->raiseActive = false;
}

void ShowUiForConnection(AppState* state) {
  spdlog::info("First connection - initializing background and renderer");
  // The load result is ignored here; the UI is shown with whatever document the state holds.
  LoadStartupConfig(*state->configState, state->controller);
  state->background = CreateBackgroundWindow(state->configState->monitors());
  if (!BackgroundExists(state)) {
    spdlog::error("Failed to create background window");
  } else if (ORV_Window::InitializeRenderer(state->background.gl)) {
    spdlog::info("Controller mode background and renderer initialized");
    // Storing Structure makes the next AppIterate build the panes for the loaded document.
    state->pendingStateChange.store(static_cast<int32_t>(StateChangeOrigin::Structure));
  } else {
    spdlog::error("Failed to initialize GLES2 renderer in controller mode");
  }
  // Every browser gets the freshly loaded document, even where the panes cannot be drawn.
  if (state->apiHandler) state->apiHandler->BroadcastStateMessagePublic();
}

void HandleControllerNotice(AppState* state, const ConnectionNotice& notice) {
  switch (notice.event) {
    case ConnectionEvent::Opened:
      spdlog::info("WebSocket connection opened in controller mode ({} total active)",
                   notice.activeSessions);
      // Only the first connection builds the UI; while a background exists, later connections just
      // log.
      if (!BackgroundExists(state)) ShowUiForConnection(state);
      state->uiVisible = true;
      break;
    case ConnectionEvent::Closed:
      spdlog::info("WebSocket connection closed in controller mode ({} total active)",
                   notice.activeSessions);
      // With, say, 2 sessions still open the UI stays; only the close that leaves 0 hides it, and
      // the windows themselves are destroyed by the next AppIterate.
      if (notice.activeSessions == 0) {
        spdlog::info("All WebSocket connections closed in controller mode - hiding UI");
        state->uiVisible = false;
      }
      break;
    case ConnectionEvent::ConfigSaved:
      spdlog::info("Config file saved - restarting ORV process in controller mode");
      if (state->controller.StartProcess()) {
        spdlog::info("ORV process restarted successfully - raising window for 5 seconds");
        state->raiseActive = true;
        // The raise period starts only after a successful restart; a failed one cancels any period
        // still running.
        state->raiseUntil = std::chrono::steady_clock::now() + kRaisePeriod;
      } else {
        spdlog::error(
            "Failed to restart ORV process after config save - old process may still be running");
        state->raiseActive = false;
      }
      break;
  }
}

void HandleInteractiveNotice(AppState* state, const ConnectionNotice& notice) {
  if (notice.event != ConnectionEvent::Closed) return;
  spdlog::info("WebSocket connection closed in interactive mode ({} total active)",
               notice.activeSessions);
  // The last close requests a quit, so the loop returns Success at the end of the next AppIterate.
  if (notice.activeSessions == 0) {
    spdlog::info("All WebSocket connections closed in interactive mode - quitting");
    state->configState->requestQuit(true);
  }
}

void RouteKeyboardEvent(AppState* state, const SDL_Event& event) {
  int selected;
  {
    std::shared_lock lock(state->configState->mutex());
    // The selection is read under the shared lock and the lock is released before the pane handles
    // the event.
    selected = state->configState->selectedIndex();
  }
  // Events are dropped when nothing is selected (-1) or when the index is past the panes, as
  // before a pending rebuild.
  if (selected >= 0 && static_cast<std::size_t>(selected) < state->panes.size()) {
    state->panes[static_cast<std::size_t>(selected)].HandleEvent(event);
  }
}

// Frees the notices still queued when the loop ends; their events are never handled.
void FreeQueuedNotices(AppState* state) {
  // 0 means the type was never registered and all ones is what SDL_RegisterEvents returns when it
  // has no event numbers left; no notice can be queued under either value.
  if (state->userEventType == 0 || state->userEventType == static_cast<uint32_t>(-1)) return;
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, state->userEventType, state->userEventType) > 0) {
    delete static_cast<ConnectionNotice*>(event.user.data1);
  }
}

}  // namespace

void RegisterStateListener(AppState* state) {
  {
    std::lock_guard lock(state->listenerGate->mutex);
    // The gate is opened before registration so the first callback already finds the record.
    state->listenerGate->state = state;
  }
  state->stateListenerHandle = state->configState->RegisterStateChangeListener(
      [gate = state->listenerGate](StateChangeOrigin origin) {
        // Changes made by the local panes are not queued for a rebuild; every other origin
        // overwrites the pending one.
        if (origin == StateChangeOrigin::LocalPane) return;
        std::lock_guard lock(gate->mutex);
        if (gate->state != nullptr) {
          gate->state->pendingStateChange.store(static_cast<int32_t>(origin));
        }
      });
}

void RegisterConnectionListener(AppState* state) {
  {
    std::lock_guard lock(state->listenerGate->mutex);
    state->listenerGate->state = state;
  }
  state->connectionListenerHandle = state->configState->RegisterWebSocketConnectionListener(
      [gate = state->listenerGate](ConnectionEvent event, uint64_t activeSessions) {
        // The gate mutex is held while the event is built, so tear-down cannot clear the record
        // between the check and the use of userEventType.
        std::lock_guard lock(gate->mutex);
        if (gate->state == nullptr) return;
        // The unique_ptr deletes the notice when SDL_PushEvent returns anything but 1, for example
        // when the queue is full.
        auto notice = std::make_unique<ConnectionNotice>(ConnectionNotice{event, activeSessions});
        SDL_Event sdlEvent{};
        sdlEvent.type = gate->state->userEventType;
        sdlEvent.user.data1 = notice.get();
        // On success the event queue owns the notice until AppEvent frees it.
        if (SDL_PushEvent(&sdlEvent) == 1) notice.release();
      });
}

void UnregisterListeners(AppState* state) {
  if (state->configState != nullptr) {
    // Called with handles still 0 when a listener was never registered.
    state->configState->UnregisterStateChangeListener(state->stateListenerHandle);
    state->configState->UnregisterWebSocketConnectionListener(state->connectionListenerHandle);
  }
  state->stateListenerHandle = 0;
  state->connectionListenerHandle = 0;
  // Taking the mutex waits for any listener call in progress, so once this returns no listener
  // touches the record.
  std::lock_guard lock(state->listenerGate->mutex);
  state->listenerGate->state = nullptr;
}

// Once slot holds the record, every failure path below still gets a full tear-down from AppQuit
// via RunApplication.
AppResult AppInit(std::unique_ptr<AppState>& slot, int argc, char** argv) {
  try {
    logging::InitializeLoggingFromCommandLine(argc, argv);
    slot = std::make_unique<AppState>();
  } catch (const std::exception& e) {
    // Only allocation or logger construction can fail this early; there is no logger to tell.
    std::fputs(e.what(), stderr);
    std::fputs("\n", stderr);
    return AppResult::Failure;
  }
  AppState* state = slot.get();
  // Stored in the record because the connection listener stamps each notice with this type.
  state->userEventType = SDL_RegisterEvents(1);
  // Our own handlers turn SIGINT and SIGTERM into a quit (InstallQuitSignalHandlers).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    spdlog::error("Failed to initialize SDL: {}", SDL_GetError());
    return AppResult::Failure;
  }
  state->defaultCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (state->defaultCursor == nullptr) {
    spdlog::warn("Failed to create default cursor: {}", SDL_GetError());
  }

  try {
    state->configState = &ORVConfigState::GetInstance();
    // ParseCommandLine writes its results into the record and the shared state; false ends
    // start-up.
    if (!ParseCommandLine(argc, argv, state)) return AppResult::Failure;

    const OperationMode mode = ModeOf(state);
    spdlog::info(mode == OperationMode::Controller
                     ? "Running in CONTROLLER mode - monitoring ORV process"
                     : "Running in INTERACTIVE mode");

    int major = 0;
    int minor = 0;
    int profile = 0;
    ReportLibraryAndRequestGl(major, minor, profile);

    Preferences::GetInstance().setMaxRecentFiles(kMaxRecentFiles);

    const std::vector<MonitorInfo>& monitors = state->configState->monitors();
    if (monitors.empty()) {
      spdlog::error("No primary monitor available for window creation.");
      return AppResult::Failure;
    }
    spdlog::info("Detected monitors: {}", monitors.size());
    for (const MonitorInfo& monitor : monitors) print_monitor_info(monitor);
    const auto primary = std::find_if(monitors.begin(), monitors.end(),
                                      [](const MonitorInfo& m) { return m.isPrimary(); });
    if (primary == monitors.end()) {
      spdlog::error("Unable to find primary monitor info.");
      return AppResult::Failure;
    }
    // The primary monitor's position in the list, e.g. 2 when it is the third entry.
    state->primaryMonitorIndex = static_cast<uint64_t>(primary - monitors.begin());

    if (mode == OperationMode::Controller) {
      // In controller mode the UI is built later, on the first connection notice.
      spdlog::info("Controller mode: Skipping window and renderer initialization");
    } else if (!CreateInteractiveUi(state, major, minor, profile)) {
      return AppResult::Failure;
    }

    // The state listener is registered before the server starts; the connection listener only
    // after the display application has started.
    RegisterStateListener(state);
    if (!StartWebServer(state)) return AppResult::Failure;
    StartDisplayApplication(state);
    RegisterConnectionListener(state);

    if (state->openBrowser && mode == OperationMode::Interactive) {
      // Read again because StartWebServer may have replaced a requested 0 with the port really
      // listened on.
      const uint16_t port = PortOf(state);
      spdlog::info("Attempting to open browser to http://127.0.0.1:{}/", port);
      StartBrowserThread(port);
    }

    state->configState->NotifyStateChange(StateChangeOrigin::Structure);
    // Stored directly as well, so the first AppIterate builds the panes whatever the listener
    // recorded.
    state->pendingStateChange.store(static_cast<int32_t>(StateChangeOrigin::Structure));
    return AppResult::Continue;
  } catch (const std::exception& e) {
    spdlog::error("Start-up failed: {}", e.what());
    return AppResult::Failure;
  }
}

AppResult AppIterate(AppState* state) {
  ++state->iterations;
  const AppResult changed = ApplyPendingStateChange(state);
  if (changed != AppResult::Continue) return changed;

  const bool controller = ModeOf(state) == OperationMode::Controller;
  // Hiding runs only while something still exists, so later hidden iterations do not shut down the
  // renderer again.
  if (controller && !state->uiVisible && (!state->panes.empty() || BackgroundExists(state))) {
    HideUi(state);
  }

  if (!controller || state->uiVisible) {
    if (!BackgroundExists(state)) {
      return state->configState->quitRequested() ? AppResult::Success : AppResult::Continue;
    }
    // exchange clears the flag, so an idle iteration draws nothing and framesDrawn stays put.
    if (state->needsRedraw.exchange(false)) {
      PrepareBackground(&state->background);
      for (ORV_Window& pane : state->panes) {
        // Each pane gets the background's desktop origin to place its desktop geometry inside the
        // window.
        pane.RenderPane(state->background.x, state->background.y);
      }
      SwapBackground(&state->background);
      ++state->framesDrawn;
      spdlog::debug("Frame {} drawn", state->framesDrawn);
    }
  }

  RunRaisePeriod(state);
  return state->configState->quitRequested() ? AppResult::Success : AppResult::Continue;
}

AppResult AppEvent(AppState* state, const SDL_Event* event) {
  // Checked before the switch because the user event type is only known at run time.
  if (event->type == state->userEventType) {
    if (event->user.data1 != nullptr) {
      // Owned by a unique_ptr so the notice is freed after handling, even when the handler throws.
      std::unique_ptr<ConnectionNotice> notice(static_cast<ConnectionNotice*>(event->user.data1));
      HandleConnectionNotice(state, *notice);
    }
    return AppResult::Continue;
  }
  switch (event->type) {
    case SDL_QUIT:
      spdlog::info("Quit requested - shutting down");
      state->configState->requestQuit(true);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      state->needsRedraw.store(true);
      RouteKeyboardEvent(state, *event);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      state->needsRedraw.store(true);
      if (event->type == SDL_MOUSEMOTION && state->defaultCursor != nullptr) {
        SDL_SetCursor(state->defaultCursor);
      }
      // Window pixels to desktop pixels.
      SDL_Event shifted = *event;
      double x;
      double y;
      if (event->type == SDL_MOUSEMOTION) {
        // With the background at (-1920, 0), a click at window (100, 50) becomes desktop (-1820,
        // 50).
        shifted.motion.x += state->background.x;
        shifted.motion.y += state->background.y;
        x = shifted.motion.x;
        y = shifted.motion.y;
      } else {
        shifted.button.x += state->background.x;
        shifted.button.y += state->background.y;
        x = shifted.button.x;
        y = shifted.button.y;
      }
      RouteMouseEvent(state, shifted, x, y);
      break;
    }
    default:
      break;
  }
  return AppResult::Continue;
}

void HandleConnectionNotice(AppState* state, const ConnectionNotice& notice) {
  if (ModeOf(state) == OperationMode::Controller) {
    HandleControllerNotice(state, notice);
  } else {
    HandleInteractiveNotice(state, notice);
  }
}

void AppQuit(std::unique_ptr<AppState> state, AppResult /*result*/) {
  // Does nothing but SDL_Quit when AppInit failed before the record existed.
  if (state) {
    // No listener may reach the record once tear-down has begun: connection threads can still
    // be reporting while the server stops.
    UnregisterListeners(state.get());
    // Stop comes before join, since join waits until Run returns.
    if (state->webServer) state->webServer->Stop();
    if (state->serverThread.joinable()) state->serverThread.join();
    if (state->configState != nullptr) {
      state->configState->requestQuit(true);
      if (ModeOf(state.get()) == OperationMode::Controller) {
        spdlog::info("Stopping ORV process and monitoring");
        state->controller.StopMonitoring();
        state->controller.StopProcess();
      }
    }
    if (BackgroundExists(state.get())) {
      // The background's context is made current before the renderer shuts down, so the shutdown
      // acts in that context.
      SDL_GL_MakeCurrent(state->background.window, state->background.context);
    }
    ORV_Window::ShutdownRenderer();
    DestroyPanes(state.get());
    DestroyBackgroundWindow(&state->background);
    if (state->defaultCursor != nullptr) {
      SDL_FreeCursor(state->defaultCursor);
      state->defaultCursor = nullptr;
    }
    // Notices pushed before the listener was closed but never handled are freed here.
    FreeQueuedNotices(state.get());
    spdlog::debug("Main loop: {} iterations, {} frames drawn", state->iterations,
                  state->framesDrawn);
    state.reset();
  }
  SDL_Quit();
}

AppResult RunMainLoop(AppState* state) {
  using Clock = std::chrono::steady_clock;
  // The period is 1 / kIterationsPerSecond seconds; at 50 iterations per second it is 20 ms.
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / kIterationsPerSecond));
  Clock::time_point next = Clock::now() + period;
  for (;;) {
    // Events first, until the iteration is due.
    for (;;) {
      // A signal taken here goes through the same path as closing the window; it is checked on
      // every pass, so it waits at most one event wait.
      if (platform::TakeQuitSignal()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        AppEvent(state, &quit);
      }
      SDL_Event event;
      const Clock::time_point now = Clock::now();
      // Once the iteration is due, every queued event is handled without waiting and the loop
      // moves on to AppIterate.
      if (now >= next) {
        while (SDL_PollEvent(&event) != 0) AppEvent(state, &event);
        break;
      }
      // Rounded up so the wait never ends before the deadline: 2.3 ms left waits 3 ms.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
      if (SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0) {
        AppEvent(state, &event);
      }
    }
    const AppResult result = AppIterate(state);
    if (result != AppResult::Continue) return result;
    // A slow iteration (a restart of the display application) is not caught up on.
    next = std::max(next + period, Clock::now());
  }
}

int RunApplication(int argc, char** argv) {
  // Installed before AppInit, so a signal during start-up is still taken by the first loop pass.
  platform::InstallQuitSignalHandlers();
  std::unique_ptr<AppState> state;
  AppResult result = AppInit(state, argc, argv);
  if (result == AppResult::Continue) result = RunMainLoop(state.get());
  AppQuit(std::move(state), result);
  // Success and Continue both exit with status 0; only Failure gives 1.
  return result == AppResult::Failure ? 1 : 0;
}

}  // namespace orvconfig::app
