#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/orv_config_state.h"
#include "model/preferences.h"

namespace orvconfig {

// What a browser command may touch besides its message: the shared state and
// the preferences it works on, and the ways back to the browsers.
// WebSocketApiHandler fills it with the process-wide instances and its own
// session registry; tests fill it with their own instances and recorders.
//
// The callables are invoked on the command's thread, never while the document
// lock is held.
struct CommandContext {
  ORVConfigState& state;
  Preferences& preferences;
  // Sends one message (its JSON text) to the session that sent the command.
  std::function<void(const std::string&)> reply;
  // Sends {"type":"quit","showReconnect":flag} to every open session.
  std::function<void(bool showReconnect)> broadcastQuit;
  // Shuts every session's connection down; their threads then end and
  // unregister them.
  std::function<void()> closeAllSessions;
  // Number of open sessions, reported with the ConfigSaved notification.
  std::function<uint64_t()> sessionCount;
};

}  // namespace orvconfig
