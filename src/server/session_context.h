#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "model/orv_config_state.h"
#include "model/preferences.h"
#include "server/command_context.h"
#include "server/websocket_api_handler.h"

namespace orvconfig {

// The context of a command received on `stream`: the process-wide state and
// preferences, replies to that session, the quit broadcast and the handler's
// session registry. The handler's own members pass their registry lock and map,
// which only they can reach; the context reads the number of sessions under
// that lock. Valid while `handler` and `stream` are.
template <typename Registry>
CommandContext SessionContext(WebSocketApiHandler& handler, WebSocketStream& stream,
                              std::mutex& registryMutex, const Registry& registry) {
  return CommandContext{
      ORVConfigState::GetInstance(),
      Preferences::GetInstance(),
      [&handler, &stream](const std::string& payload) { handler.SendJson(stream, payload); },
      [&handler](bool showReconnect) { handler.BroadcastQuitMessage(showReconnect); },
      [&handler] { handler.CloseAllSessions(); },
      [&registryMutex, &registry] {
        std::lock_guard lock(registryMutex);
        return static_cast<uint64_t>(registry.size());
      },
  };
}

}  // namespace orvconfig
