/*
 * Receives, unseals and dispatches the messages of the remote-control page, and seals and sends
 * every reply and broadcast. Incoming text must be a JSON carrier of type "encrypted" whose
 * envelope WebSocketSecurity decrypts to a JSON object, which is routed by its "type" to a command
 * handler on the session's own thread. Outgoing text is sealed once per message, then written
 * through stream_io under the session's write mutex, either to one session or to all of them at
 * once. The session map is only copied under sessions_mutex_ before any socket I/O. The listener
 * registered at construction turns every state change into a "state" broadcast.
 */
#include "server/websocket_api_handler.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "model/orv_config_state.h"
#include "server/json_fields.h"
#include "server/stream_io.h"
#include "server/websocket_security.h"

namespace orvconfig {

namespace {

// The carrier object {"type":"encrypted","envelope":...} around the sealed payload, as compact
// JSON text. Throws what the envelope throws.
std::string Seal(const std::string& payload) {
  boost::json::object carrier;
  carrier["type"] = "encrypted";
  carrier["envelope"] = WebSocketSecurity::GetInstance().Encrypt(payload);
  return boost::json::serialize(carrier);
}

}  // namespace

WebSocketApiHandler::WebSocketApiHandler(uint16_t /*webServerPort*/) {
  // The listener captures this, so it may only run until the destructor has unregistered it.
  listener_id_ = ORVConfigState::GetInstance().RegisterStateChangeListener(
      [this](ORVConfigState::StateChangeOrigin) { BroadcastStateMessage(nullptr); });
}

WebSocketApiHandler::~WebSocketApiHandler() {
  ORVConfigState::GetInstance().UnregisterStateChangeListener(listener_id_);
}

void WebSocketApiHandler::OnSessionOpened(const std::shared_ptr<WebSocketStream>& stream) {
  // No broadcast reaches the new session before its start-up pair.
  std::lock_guard order(state_order_mutex_);
  {
    std::lock_guard lock(sessions_mutex_);
    // try_emplace leaves an existing entry for the same address alone, so a repeated open keeps
    // the first stream and write mutex; the count reported is the map size at that moment.
    sessions_.try_emplace(stream.get(), SessionInfo{stream, std::make_shared<std::mutex>()});
    ORVConfigState::GetInstance().NotifyWebSocketConnectionChange(
        ORVConfigState::WebSocketConnectionEvent::Opened, sessions_.size());
  }
  // Sent outside sessions_mutex_ but still under state_order_mutex_, so a state broadcast started
  // meanwhile waits until both start-up messages have been written.
  SendStartupMessagesInOrder(*stream);
}

void WebSocketApiHandler::OnSessionClosed(const std::shared_ptr<WebSocketStream>& stream) {
  size_t remaining = 0;
  {
    std::lock_guard lock(sessions_mutex_);
    sessions_.erase(stream.get());
    // Waiters only wait for an empty map, so other erasures need no signal.
    if (sessions_.empty()) sessions_cv_.notify_all();
    remaining = sessions_.size();
  }
  // remaining was copied under the lock, so the count reported is the size right after this erase.
  ORVConfigState::GetInstance().NotifyWebSocketConnectionChange(
      ORVConfigState::WebSocketConnectionEvent::Closed, remaining);
  spdlog::info("WebSocket session closed ({} sessions remaining)", remaining);
}

void WebSocketApiHandler::CloseAllSessions() {
  // The shared pointers keep each stream alive through its shutdown even if its session closes and
  // erases itself meanwhile.
  std::vector<std::shared_ptr<WebSocketStream>> streams;
  {
    std::lock_guard lock(sessions_mutex_);
    streams.reserve(sessions_.size());
    for (const auto& [key, info] : sessions_) streams.push_back(info.stream);
  }
  for (const auto& stream : streams) {
    // ShutdownSocket runs through the stream's context runner, so it also cuts off a write stuck
    // on a peer that does not read.
    if (stream) stream_io::ShutdownSocket(*stream);
  }
}

bool WebSocketApiHandler::WaitForAllSessionsClosed(std::chrono::seconds timeout) {
  std::unique_lock lock(sessions_mutex_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The predicate form returns true at once when the map is already empty and ignores spurious
  // wakeups; false means the deadline passed with sessions left.
  return sessions_cv_.wait_until(lock, deadline, [this] { return sessions_.empty(); });
}

std::shared_ptr<std::mutex> WebSocketApiHandler::GetSessionWriteMutex(
    const WebSocketStream* stream) {
  std::lock_guard lock(sessions_mutex_);
  const auto it = sessions_.find(stream);
  // The copy of the shared pointer keeps the mutex usable after the entry is erased.
  return it == sessions_.end() ? nullptr : it->second.write_mutex;
}

void WebSocketApiHandler::SendJson(WebSocketStream& stream, const std::string& payload) {
  std::string carrier;
  try {
    // Sealing happens before any lock is taken; when it throws, the message is logged and dropped.
    carrier = Seal(payload);
  } catch (const std::exception& e) {
    spdlog::error("Failed to obfuscate outgoing message: {}", e.what());
    return;
  }
  const std::shared_ptr<std::mutex> writeMutex = GetSessionWriteMutex(&stream);
  std::unique_lock<std::mutex> writeLock;
  // An unregistered stream is still written, only without a session lock; stream_io's per-context
  // write mutex still keeps its frames whole.
  if (writeMutex) writeLock = std::unique_lock(*writeMutex);
  const boost::system::error_code ec = stream_io::WriteText(stream, carrier);
  if (ec) spdlog::error("WebSocket write failed: {}", ec.message());
}

void WebSocketApiHandler::BroadcastJson(const std::string& payload,
                                        const WebSocketStream* exclude) {
  std::string carrier;
  try {
    carrier = Seal(payload);
  } catch (const std::exception& e) {
    spdlog::error("Failed to obfuscate broadcast message: {}", e.what());
    return;
  }
  // Targets are copied so that no write lock is ever taken while sessions_mutex_ is held.
  std::vector<SessionInfo> targets;
  {
    std::lock_guard lock(sessions_mutex_);
    targets.reserve(sessions_.size());
    for (const auto& [key, info] : sessions_) {
      if (key != exclude) targets.push_back(info);
    }
  }
  // All sessions are written at once, each session's write lock held throughout. The locks are
  // taken in address order, so that broadcasts from two sessions never wait crosswise; a single
  // send takes just one of them.
  std::erase_if(targets, [](const SessionInfo& target) { return !target.stream; });
  std::sort(targets.begin(), targets.end(), [](const SessionInfo& a, const SessionInfo& b) {
    return a.stream.get() < b.stream.get();
  });
  std::vector<std::unique_lock<std::mutex>> writeLocks;
  std::vector<WebSocketStream*> streams;
  writeLocks.reserve(targets.size());
  streams.reserve(targets.size());
  for (const SessionInfo& target : targets) {
    if (target.write_mutex) writeLocks.emplace_back(*target.write_mutex);
    streams.push_back(target.stream.get());
  }
  // Results come back in the order of streams; one failed session does not stop the others, and
  // each failure is logged on its own.
  for (const boost::system::error_code& ec : stream_io::WriteTextToEach(streams, carrier)) {
    if (ec) spdlog::error("WebSocket broadcast failed: {}", ec.message());
  }
}

void WebSocketApiHandler::SendStartupMessages(WebSocketStream& stream) {
  std::lock_guard order(state_order_mutex_);
  SendStartupMessagesInOrder(stream);
}

void WebSocketApiHandler::SendStartupMessagesInOrder(WebSocketStream& stream) {
  // "state" always goes before "types".
  SendJson(stream, BuildStateMessage());
  SendJson(stream, BuildTypesMessage());
}

void WebSocketApiHandler::BroadcastStateMessagePublic() { BroadcastStateMessage(nullptr); }

// Built under the ordering lock: a message built from an older document cannot overtake one
// built from a newer document on its way to any session.
void WebSocketApiHandler::BroadcastStateMessage(const WebSocketStream* exclude) {
  std::lock_guard order(state_order_mutex_);
  BroadcastJson(BuildStateMessage(), exclude);
}

void WebSocketApiHandler::BroadcastTypeMessage(const WebSocketStream* exclude) {
  // Not taken under state_order_mutex_, so this broadcast may interleave with state messages.
  BroadcastJson(BuildTypesMessage(), exclude);
}

void WebSocketApiHandler::HandleHello(WebSocketStream& stream) { SendStartupMessages(stream); }

void WebSocketApiHandler::HandlePing(WebSocketStream& stream) {
  SendJson(stream, boost::json::serialize(boost::json::object{{"type", "pong"}}));
}

void WebSocketApiHandler::HandleUnknownCommand(WebSocketStream& /*stream*/,
                                               const boost::json::object& message) {
  spdlog::warn("Received unknown command: {}", boost::json::serialize(message));
}

void WebSocketApiHandler::HandleIncomingText(WebSocketStream& stream, std::string_view text) {
  boost::system::error_code ec;
  // The error-code overload reports bad JSON through ec instead of throwing; a valid value that is
  // not an object is dropped without a log line.
  const boost::json::value carrier = boost::json::parse(text, ec);
  if (ec) {
    spdlog::warn("Failed to parse incoming message");
    return;
  }
  if (!carrier.is_object()) return;
  if (GetJsonString(carrier.get_object(), "type") != "encrypted") {
    spdlog::warn("Ignoring non-obfuscated WebSocket message");
    return;
  }
  const std::string plaintext =
      WebSocketSecurity::GetInstance().Decrypt(GetJsonString(carrier.get_object(), "envelope"));
  // An empty decryption result is the only failure check on the envelope.
  if (plaintext.empty()) {
    spdlog::warn("Failed to decrypt incoming WebSocket message");
    return;
  }
  // ec is reused here, and parse overwrites the earlier result.
  const boost::json::value parsed = boost::json::parse(plaintext, ec);
  if (ec) {
    spdlog::warn("Failed to parse decrypted message");
    return;
  }
  if (!parsed.is_object()) return;
  const boost::json::object& message = parsed.get_object();

  // Every handler runs on this session's thread, so while it sends, no further message of this
  // session is read.
  const std::string type = GetJsonString(message, "type");
  if (type == "hello") {
    HandleHello(stream);
  } else if (type == "ping") {
    HandlePing(stream);
  } else if (type == "fsList") {
    HandleFsList(stream, message);
  } else if (type == "select") {
    HandleSelect(stream, message);
  } else if (type == "add") {
    HandleAdd(stream, message);
  } else if (type == "remove") {
    HandleRemove(stream, message);
  } else if (type == "key") {
    HandleKey(stream, message);
  } else if (type == "geometry") {
    HandleGeometry(stream, message);
  } else if (type == "action") {
    HandleAction(stream, message);
  } else {
    HandleUnknownCommand(stream, message);
  }
}

}  // namespace orvconfig
