#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/orv_config.h"

namespace orvconfig {

// One physical monitor as the windowing library reports it. Positions and sizes are desktop
// pixels; the physical size is in millimetres (0: unknown). A plain copyable value.
class MonitorInfo {
 public:
  int id() const { return id_; }
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int physicalWidth() const { return physical_width_; }
  int physicalHeight() const { return physical_height_; }
  float scaleX() const { return scale_x_; }
  float scaleY() const { return scale_y_; }
  int workX() const { return work_x_; }
  int workY() const { return work_y_; }
  int workWidth() const { return work_width_; }
  int workHeight() const { return work_height_; }
  int modeWidth() const { return mode_width_; }
  int modeHeight() const { return mode_height_; }
  int refreshRate() const { return refresh_rate_; }  // Hz, 0 when unknown
  bool isPrimary() const { return primary_; }
  const std::string& name() const { return name_; }  // UTF-8, empty when the library gives none

  void setId(int id) { id_ = id; }
  void setBounds(int x, int y, int width, int height);
  void setPhysicalSize(int widthMm, int heightMm);
  // The same content scale applies to both axes.
  void setScale(float scale) { scale_x_ = scale_y_ = scale; }
  void setWorkArea(int x, int y, int width, int height);
  void setMode(int width, int height, int refreshRate);
  void setPrimary(bool primary) { primary_ = primary; }
  void setName(const std::string& name) { name_ = name; }

 private:
  int id_ = 0;
  int x_ = 0;
  int y_ = 0;
  int width_ = 0;
  int height_ = 0;
  int physical_width_ = 0;
  int physical_height_ = 0;
  float scale_x_ = 1.0f;
  float scale_y_ = 1.0f;
  int work_x_ = 0;
  int work_y_ = 0;
  int work_width_ = 0;
  int work_height_ = 0;
  int mode_width_ = 0;
  int mode_height_ = 0;
  int refresh_rate_ = 0;
  bool primary_ = false;
  std::string name_;
};

// The process-wide record of the live application: the configuration document with its path,
// dirty flag and selection, the monitors and network interfaces found at start-up, the server
// port, the operation mode, the display application's executable and the quit request; plus the
// two listener lists through which changes are announced.
//
// Thread-safe as follows; the accessors themselves never lock and never notify.
// - mutex() (the document lock, not recursive) guards config, configPath, dirty, selectedIndex,
//   webServerPort, orvExecutablePath and operationMode: shared to read, exclusive to change.
//   Never hold it while calling NotifyStateChange or NotifyWebSocketConnectionChange.
// - The quit flag is atomic and needs no lock.
// - monitors() and networkInterfaces() are written only before other threads can reach the
//   instance (the constructor); afterwards they are read without locking.
// - Each listener list has its own mutex, held only to register, unregister or copy the list,
//   never during a listener call. It may be taken while the document lock is held, never the
//   other way round.
class ORVConfigState {
 public:
  enum class OperationMode : int32_t { Interactive = 0, Controller = 1 };
  // 0 is not an origin: the main loop uses it for "nothing pending".
  enum class StateChangeOrigin : int32_t { Structure = 1, LocalPane = 2, RemoteEdit = 3 };
  enum class WebSocketConnectionEvent : int32_t { Opened = 0, Closed = 1, ConfigSaved = 2 };

  // One IPv4 address of an active adapter, all in text form (dotted decimal, name in UTF-8).
  struct NetworkInterface {
    std::string interfaceName;
    std::string address;
    std::string broadcast;
  };

  using StateChangeListener = std::function<void(StateChangeOrigin)>;
  // Receives the event and, from the WebSocket side, the number of open sessions after it.
  using WebSocketConnectionListener = std::function<void(WebSocketConnectionEvent, uint64_t)>;

  // The program's one instance, created on the first call (thread-safe) and destroyed at exit.
  // The first call must come after the windowing library's video subsystem is initialised: the
  // constructor reads the monitors.
  static ORVConfigState& GetInstance();

  // A separate instance with the given lists instead of the system's, for tests and for code
  // that needs a state of its own; it asks neither the windowing library nor the network stack.
  ORVConfigState(std::vector<MonitorInfo> monitors,
                 std::vector<NetworkInterface> networkInterfaces);

  ORVConfigState(const ORVConfigState&) = delete;
  ORVConfigState& operator=(const ORVConfigState&) = delete;

  std::shared_mutex& mutex() const { return mutex_; }

  // Guarded by mutex().
  ORVConfig& config() { return config_; }
  const ORVConfig& config() const { return config_; }
  const std::string& configPath() const { return config_path_; }
  void setConfigPath(const std::string& path) { config_path_ = path; }
  bool dirty() const { return dirty_; }
  void setDirty(bool dirty) { dirty_ = dirty; }
  // Position in config().windowSpecs(), or -1 for none; readers check the bounds before use.
  int selectedIndex() const { return selected_index_; }
  void setSelectedIndex(int index) { selected_index_ = index; }
  uint16_t webServerPort() const { return web_server_port_; }
  void setWebServerPort(uint16_t port) { web_server_port_ = port; }
  const std::string& orvExecutablePath() const { return orv_executable_path_; }
  void setOrvExecutablePath(const std::string& path) { orv_executable_path_ = path; }
  OperationMode operationMode() const { return operation_mode_; }
  void setOperationMode(OperationMode mode) { operation_mode_ = mode; }

  // Atomic; no lock needed.
  bool quitRequested() const { return quit_requested_.load(); }
  void requestQuit(bool quit) { quit_requested_.store(quit); }

  // Filled before other threads can reach the instance; read without locking.
  const std::vector<NetworkInterface>& networkInterfaces() const { return network_interfaces_; }
  const std::vector<MonitorInfo>& monitors() const { return monitors_; }

  // Registration returns a handle (1, 2, 3, ... per list, never reused within a run), or 0 for
  // an empty callable, which is not registered. Unregistering an unknown handle does nothing.
  uint64_t RegisterStateChangeListener(StateChangeListener listener);
  void UnregisterStateChangeListener(uint64_t handle);
  uint64_t RegisterWebSocketConnectionListener(WebSocketConnectionListener listener);
  void UnregisterWebSocketConnectionListener(uint64_t handle);

  // Call every listener of the list on the caller's thread, in no particular order, with no lock
  // of this class held: a listener may take the document lock, register, unregister or notify.
  // A listener unregistered while a notification runs may still receive that one call. An
  // exception from a listener reaches the caller; the remaining listeners are then not called.
  void NotifyStateChange(StateChangeOrigin origin);
  void NotifyWebSocketConnectionChange(WebSocketConnectionEvent event, uint64_t value);

  // Rebuild the lists from the windowing library (displays in its order, the display index as
  // id) and from the network stack (addresses of adapters that are up and not loopback). Call
  // only while no other thread can reach the instance: the lists are read without locking.
  void RefreshMonitors();
  void RefreshNetworkInterfaces();

 private:
  // Queries the network interfaces, then the monitors.
  ORVConfigState();

  mutable std::shared_mutex mutex_;

  // Guarded by mutex_.
  std::string config_path_;
  ORVConfig config_;
  bool dirty_ = false;
  int selected_index_ = -1;
  uint16_t web_server_port_ = 8080;
  std::string orv_executable_path_;
  OperationMode operation_mode_ = OperationMode::Interactive;

  std::atomic<bool> quit_requested_{false};

  // Written only before the instance is shared.
  std::vector<NetworkInterface> network_interfaces_;
  std::vector<MonitorInfo> monitors_;

  std::mutex state_listeners_mutex_;
  // Guarded by state_listeners_mutex_.
  uint64_t next_state_listener_handle_ = 0;  // last handle given out
  std::unordered_map<uint64_t, StateChangeListener> state_listeners_;

  std::mutex connection_listeners_mutex_;
  // Guarded by connection_listeners_mutex_.
  uint64_t next_connection_listener_handle_ = 0;  // last handle given out
  std::unordered_map<uint64_t, WebSocketConnectionListener> connection_listeners_;
};

}  // namespace orvconfig
