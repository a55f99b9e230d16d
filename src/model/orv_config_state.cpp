/*
 * Keeps the program-wide state: the monitor list from SDL, the network interfaces picked for
 * broadcasting, and two listener registries. The default constructor fills both lists once, and
 * the Refresh calls rebuild them from scratch. Listeners are stored by handle, each registry under
 * its own mutex. Notifying copies the current listeners under that mutex and calls them after
 * releasing it.
 */
#include "model/orv_config_state.h"

#include <SDL.h>

#include <utility>

#include "platform/network_interfaces.h"

namespace orvconfig {

namespace {

// The display DPI that corresponds to a content scale of 1.
constexpr float kBaselineDpi = 96.0f;

// Copying first means the mutex is not held while listeners run, so a listener may register or
// unregister without deadlocking on the non-recursive mutex. A listener removed during a round may
// still be called in that round.
template <typename Listener, typename... Args>
void CallCopies(std::mutex& listMutex, const std::unordered_map<uint64_t, Listener>& listeners,
                Args... args) {
  std::vector<Listener> copies;
  {
    std::lock_guard<std::mutex> lock(listMutex);
    copies.reserve(listeners.size());
    for (const auto& entry : listeners) copies.push_back(entry.second);
  }
  for (const Listener& listener : copies) listener(args...);
}

// Half-open on the right and bottom edges: a display at x -1920 with width 1920 does not contain x
// 0, because 0 - (-1920) = 1920 is not below 1920.
bool Contains(const SDL_Rect& rect, int x, int y) {
  return x >= rect.x && y >= rect.y && x - rect.x < rect.w && y - rect.y < rect.h;
}

}  // namespace

void MonitorInfo::setBounds(int x, int y, int width, int height) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
}

void MonitorInfo::setPhysicalSize(int widthMm, int heightMm) {
  physical_width_ = widthMm;
  physical_height_ = heightMm;
}

void MonitorInfo::setWorkArea(int x, int y, int width, int height) {
  work_x_ = x;
  work_y_ = y;
  work_width_ = width;
  work_height_ = height;
}

void MonitorInfo::setMode(int width, int height, int refreshRate) {
  mode_width_ = width;
  mode_height_ = height;
  refresh_rate_ = refreshRate;
}

// A function-local static is built once, on the first call, and C++ makes that initialisation
// thread-safe; that first call runs the SDL and adapter queries.
ORVConfigState& ORVConfigState::GetInstance() {
  static ORVConfigState instance;
  return instance;
}

ORVConfigState::ORVConfigState() {
  RefreshNetworkInterfaces();
  RefreshMonitors();
}

// Takes both lists as given and queries neither SDL nor the network adapters.
ORVConfigState::ORVConfigState(std::vector<MonitorInfo> monitors,
                               std::vector<NetworkInterface> networkInterfaces)
    : network_interfaces_(std::move(networkInterfaces)), monitors_(std::move(monitors)) {}

uint64_t ORVConfigState::RegisterStateChangeListener(StateChangeListener listener) {
  // An empty listener gets handle 0 and is not stored; handles come from a counter incremented
  // under the lock, so two registrations never share one.
  if (!listener) return 0;
  std::lock_guard<std::mutex> lock(state_listeners_mutex_);
  const uint64_t handle = ++next_state_listener_handle_;
  state_listeners_.emplace(handle, std::move(listener));
  return handle;
}

// An unknown or already removed handle erases nothing.
void ORVConfigState::UnregisterStateChangeListener(uint64_t handle) {
  std::lock_guard<std::mutex> lock(state_listeners_mutex_);
  state_listeners_.erase(handle);
}

uint64_t ORVConfigState::RegisterWebSocketConnectionListener(WebSocketConnectionListener listener) {
  if (!listener) return 0;
  std::lock_guard<std::mutex> lock(connection_listeners_mutex_);
  const uint64_t handle = ++next_connection_listener_handle_;
  connection_listeners_.emplace(handle, std::move(listener));
  return handle;
}

void ORVConfigState::UnregisterWebSocketConnectionListener(uint64_t handle) {
  std::lock_guard<std::mutex> lock(connection_listeners_mutex_);
  connection_listeners_.erase(handle);
}

void ORVConfigState::NotifyStateChange(StateChangeOrigin origin) {
  CallCopies(state_listeners_mutex_, state_listeners_, origin);
}

void ORVConfigState::NotifyWebSocketConnectionChange(WebSocketConnectionEvent event,
                                                     uint64_t value) {
  CallCopies(connection_listeners_mutex_, connection_listeners_, event, value);
}

void ORVConfigState::RefreshMonitors() {
  // Cleared first, so a failed query leaves an empty list rather than stale monitors.
  monitors_.clear();
  const int count = SDL_GetNumVideoDisplays();
  // A count below 1, either no displays or an SDL error code, leaves the list empty.
  if (count < 1) return;

  // The primary display is the one at the desktop origin; without one, the first display.
  int primaryIndex = 0;
  // SDL_GetDisplayBounds returns 0 on success; a display it fails for can never be chosen as
  // primary.
  for (int index = 0; index < count; ++index) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) == 0 && Contains(bounds, 0, 0)) {
      primaryIndex = index;
      break;
    }
  }

  monitors_.reserve(static_cast<size_t>(count));
  for (int index = 0; index < count; ++index) {
    MonitorInfo monitor;
    monitor.setId(index);
    monitor.setPrimary(index == primaryIndex);
    if (const char* name = SDL_GetDisplayName(index); name != nullptr) monitor.setName(name);
    SDL_Rect rect;
    // Each query is applied only when it succeeds; a failing one leaves that part of the
    // MonitorInfo at its defaults.
    if (SDL_GetDisplayBounds(index, &rect) == 0) monitor.setBounds(rect.x, rect.y, rect.w, rect.h);
    if (SDL_GetDisplayUsableBounds(index, &rect) == 0) {
      monitor.setWorkArea(rect.x, rect.y, rect.w, rect.h);
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(index, &mode) == 0) {
      monitor.setMode(mode.w, mode.h, mode.refresh_rate);
    }
    float horizontalDpi = 0.0f;
    // Only the horizontal DPI is used: 144 DPI gives a scale of 1.5. A failed query or a
    // non-positive value leaves the scale unset.
    if (SDL_GetDisplayDPI(index, nullptr, &horizontalDpi, nullptr) == 0 && horizontalDpi > 0.0f) {
      monitor.setScale(horizontalDpi / kBaselineDpi);
    }
    monitors_.push_back(std::move(monitor));
  }
}

void ORVConfigState::RefreshNetworkInterfaces() {
  // Rebuilt from scratch on each call; the strings are moved out of the temporary target list.
  network_interfaces_.clear();
  for (platform::BroadcastTarget& target :
       platform::SelectBroadcastTargets(platform::ListAdapterAddresses())) {
    network_interfaces_.push_back(NetworkInterface{
        std::move(target.interfaceName), std::move(target.address), std::move(target.broadcast)});
  }
}

}  // namespace orvconfig
