#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/websocket_stream.h"

namespace orvconfig {

// The program's side of the WebSocket conversation with the remote-control page: the registry of
// open sessions, sealing and sending of every outgoing message, unsealing and dispatch of every
// incoming one, and the "state" broadcast after every change of the shared application state.
//
// Thread-safe. sessions_mutex_ guards sessions_ (and is what sessions_cv_ waits with); it is held
// only for lookups and copies, never during socket I/O. Each session's write_mutex is held for
// one message write to that session (a broadcast holds those of all its sessions, taken in
// address order, for its one write to each) and is never taken while sessions_mutex_ is held.
// The document lock of ORVConfigState is never held here while sending. state_order_mutex_ is
// held while a "state" message is built and sent (broadcast or start-up pair), so that one built
// before a change never reaches a session after one built later. Lock order: state_order_mutex_,
// then the document lock (while building), then the session write locks. A new session is
// registered and sent its start-up pair under state_order_mutex_, so connection listeners run
// with it held and must not raise a state change on the same thread.
//
// Threads: each session's own connection thread calls OnSessionOpened, HandleIncomingText (and
// through it every command handler) and OnSessionClosed, in that order; the thread that stops
// the server calls CloseAllSessions and WaitForAllSessionsClosed; the state listener and
// BroadcastStateMessagePublic run on whatever thread changed the state (a session thread or the
// main thread).
//
// The handler must outlive every thread that may notify ORVConfigState while it exists; the
// server keeps it alive through its shared pointer for as long as any connection thread runs.
class WebSocketApiHandler {
 public:
  struct SessionInfo {
    // Keeps the session's stream, and with it the TCP connection, alive while registered.
    std::shared_ptr<WebSocketStream> stream;
    // Held while one message is written to this stream; shared so that a writer can keep it after
    // the entry is erased.
    std::shared_ptr<std::mutex> write_mutex;
  };

  // The port is the web server's; nothing here reads it. Registers the state-change listener.
  explicit WebSocketApiHandler(uint16_t webServerPort);
  // Unregisters the state-change listener, then releases every stream still registered.
  ~WebSocketApiHandler();
  WebSocketApiHandler(const WebSocketApiHandler&) = delete;
  WebSocketApiHandler& operator=(const WebSocketApiHandler&) = delete;

  // --- Session registry, called by RemoteWebServer on the session's own thread ---

  // Registers the session, reports Opened with the session count, then sends "state" and "types".
  void OnSessionOpened(const std::shared_ptr<WebSocketStream>& stream);
  // Unseals, parses and dispatches one received message; bad input is logged and dropped.
  void HandleIncomingText(WebSocketStream& stream, std::string_view text);
  // Removes the session, wakes WaitForAllSessionsClosed when none is left, reports Closed.
  void OnSessionClosed(const std::shared_ptr<WebSocketStream>& stream);

  // Shuts the TCP connection of every registered session down (no close message), so that each
  // session's read fails and its thread ends. Returns without waiting.
  void CloseAllSessions();
  // True as soon as no session is registered; false when the timeout passes first.
  bool WaitForAllSessionsClosed(std::chrono::seconds timeout);

  // The session's write lock, or an empty pointer when the stream is not registered.
  std::shared_ptr<std::mutex> GetSessionWriteMutex(const WebSocketStream* stream);

  // --- Sending; `payload` is the JSON text of one message, sealed here ---

  // Seals and writes one message to one session. A failure is logged, nothing else happens.
  void SendJson(WebSocketStream& stream, const std::string& payload);
  // Seals once and writes to every registered session except `exclude` (nullptr excludes none).
  void BroadcastJson(const std::string& payload, const WebSocketStream* exclude);
  // "state" then "types" to one session.
  void SendStartupMessages(WebSocketStream& stream);
  // Broadcasts a fresh "state" to every session; for changes that raise no notification.
  void BroadcastStateMessagePublic();
  void BroadcastStateMessage(const WebSocketStream* exclude);
  void BroadcastTypeMessage(const WebSocketStream* exclude);

  // --- Messages (state_messages.cpp) ---

  // Compact JSON texts of the "state" and "types" messages, read from ORVConfigState.
  std::string BuildStateMessage() const;
  std::string BuildTypesMessage() const;

  // --- Commands, each called by the dispatcher on the requesting session's thread ---

  // "hello": "state" then "types" to the requester.
  void HandleHello(WebSocketStream& stream);
  // "ping": {"type":"pong"} to the requester.
  void HandlePing(WebSocketStream& stream);
  // Any type the dispatcher does not know: logged with the whole message, not answered.
  void HandleUnknownCommand(WebSocketStream& stream, const boost::json::object& message);

  // file_commands.cpp
  void HandleFsList(WebSocketStream& stream, const boost::json::object& message);
  void HandleAction(WebSocketStream& stream, const boost::json::object& message);

  // editing_commands.cpp
  void HandleSelect(WebSocketStream& stream, const boost::json::object& message);
  void HandleAdd(WebSocketStream& stream, const boost::json::object& message);
  void HandleRemove(WebSocketStream& stream, const boost::json::object& message);
  void HandleKey(WebSocketStream& stream, const boost::json::object& message);
  void HandleGeometry(WebSocketStream& stream, const boost::json::object& message);

  // Broadcasts {"type":"quit","showReconnect":flag} to every session (file_commands.cpp).
  void BroadcastQuitMessage(bool showReconnect);

 private:
  // The "action" sub-commands, dispatched by HandleAction (file_commands.cpp).
  void HandleActionNew(WebSocketStream& stream);
  void HandleActionSave(WebSocketStream& stream);
  void HandleActionQuitNow(WebSocketStream& stream);
  void HandleActionLoad(WebSocketStream& stream, const std::string& path);
  void HandleActionSaveAs(WebSocketStream& stream, const std::string& path);
  void HandleActionQuitSave(WebSocketStream& stream);
  void HandleActionQuitSaveAs(WebSocketStream& stream, const std::string& path);
  void HandleActionNewFromTemplate(WebSocketStream& stream, const std::string& templateName);
  void HandleActionOpenRecent(WebSocketStream& stream, const std::string& path);
  void HandleActionSetRuntimeOption(WebSocketStream& stream, const std::string& option,
                                    const std::string& valueText);

  // SendStartupMessages with state_order_mutex_ already held.
  void SendStartupMessagesInOrder(WebSocketStream& stream);

  // Constant after construction.
  uint64_t listener_id_ = 0;

  std::mutex state_order_mutex_;

  std::mutex sessions_mutex_;
  // Signalled when sessions_ becomes empty.
  std::condition_variable sessions_cv_;
  // Guarded by sessions_mutex_. Keyed by the stream's address.
  std::unordered_map<const WebSocketStream*, SessionInfo> sessions_;
};

}  // namespace orvconfig
