/*
 * Turns the browser's editing messages into changes of the shared configuration document. Each Run
 * function reads and checks its JSON members without a lock, then takes the state's mutex to check
 * positions and make the change. Only after that scope closes does it call NotifyStateChange,
 * reply where one is due, and log. Selecting, nudging and Tab notify RemoteEdit, while add and
 * remove notify Structure and also send a fresh "types" reply. The WebSocketApiHandler methods at
 * the end wrap the calling stream in a SessionContext and pass it to the matching Run function.
 */
#include "server/editing_commands.h"

#include <spdlog/spdlog.h>

#include <mutex>
#include <optional>
#include <string>

#include "model/screentype.h"
#include "model/windowspec.h"
#include "server/editing_rules.h"
#include "server/json_fields.h"
#include "server/session_context.h"
#include "server/state_messages.h"
#include "server/websocket_api_handler.h"

namespace orvconfig {

namespace {

using Origin = ORVConfigState::StateChangeOrigin;

// A member counts as set only when it is the JSON boolean true.
bool GetJsonFlag(const boost::json::object& message, std::string_view key) {
  const boost::json::value* value = message.if_contains(key);
  return value != nullptr && value->is_bool() && value->get_bool();
}

// Every window position goes through this range check. A negative id fails the first test before
// the cast, so -1 never becomes a huge unsigned value. With 3 windows, ids 0 to 2 pass and 3
// fails.
bool IsValidPosition(int id, std::size_t count) {
  return id >= 0 && static_cast<std::size_t>(id) < count;
}

}  // namespace

// A negative id clears the selection, and any other id must name an existing window. If the
// selection would not change, the function returns before notifying or logging, so repeating a
// select has no effect. It never sets dirty.
void RunSelectCommand(const CommandContext& context, const boost::json::object& message) {
  const std::optional<int> id = GetJsonInt(message, "id");
  if (!id) {
    spdlog::warn("Select message missing required id");
    return;
  }

  ORVConfigState& state = context.state;
  // -1 means no selection. It stays -1 for every negative id, so -5 and -1 both clear.
  int newSelection = -1;
  {
    std::unique_lock lock(state.mutex());
    if (*id >= 0) {
      if (!IsValidPosition(*id, state.config().windowSpecs().size())) {
        // The lock is released before the warning, so the log line is written without holding the
        // document.
        lock.unlock();
        spdlog::warn("Select message rejected invalid id {}", *id);
        return;
      }
      newSelection = *id;
    }
    // The comparison happens under the same lock as the write. Equal values return here with no
    // notification and no log line.
    if (newSelection == state.selectedIndex()) {
      return;
    }
    state.setSelectedIndex(newSelection);
  }

  // This runs after the locked scope has ended, so listeners are called with the document lock
  // released.
  state.NotifyStateChange(Origin::RemoteEdit);
  if (newSelection < 0) {
    spdlog::info("Selection cleared via select message");
  } else {
    spdlog::info("Selection updated to window id {}", newSelection);
  }
}

// All five members must parse as ints, or nothing changes. The values are stored as given,
// including zero or negative sizes, and the border is not touched. Dirty is set even when the new
// values equal the old ones.
void RunGeometryCommand(const CommandContext& context, const boost::json::object& message) {
  const std::optional<int> id = GetJsonInt(message, "id");
  const std::optional<int> left = GetJsonInt(message, "left");
  const std::optional<int> top = GetJsonInt(message, "top");
  const std::optional<int> width = GetJsonInt(message, "width");
  const std::optional<int> height = GetJsonInt(message, "height");
  if (!id || !left || !top || !width || !height) {
    spdlog::warn("Geometry update missing required fields");
    return;
  }

  ORVConfigState& state = context.state;
  {
    std::unique_lock lock(state.mutex());
    std::vector<WindowSpec>& windows = state.config().windowSpecs();
    if (!IsValidPosition(*id, windows.size())) {
      lock.unlock();
      spdlog::warn("Geometry update for invalid display id {}", *id);
      return;
    }
    // Indexing is in range here because IsValidPosition passed under this same lock.
    WindowSpec& window = windows[static_cast<std::size_t>(*id)];
    window.setX(*left);
    window.setY(*top);
    window.setWidth(*width);
    window.setHeight(*height);
    state.setDirty(true);
  }

  state.NotifyStateChange(Origin::RemoteEdit);
  spdlog::info("Geometry updated for display {}: left={}, top={}, width={}, height={}", *id, *left,
               *top, *width, *height);
}

// The type is resolved and the window is built outside the lock. Under the lock, the function
// refuses a second window of a single-instance type, then appends the new window and selects it.
void RunAddCommand(const CommandContext& context, const boost::json::object& message) {
  const std::optional<int> typeNumber = GetJsonInt(message, "displayType");
  if (!typeNumber) {
    spdlog::warn("Add message missing required displayType");
    return;
  }
  const ScreenType* type = ScreenType::ForIndex(*typeNumber);
  if (type == nullptr) {
    spdlog::warn("Add message specified unknown display type {}", *typeNumber);
    return;
  }

  // For types without SD pages, sdPage stays empty whatever the message asks. For other types, a
  // missing, non-numeric or unknown page falls back to the type's default, which may itself be
  // empty.
  std::optional<ScreenType::SdPage> sdPage;
  if (type->supportsSdPage()) {
    const std::optional<int> requested = GetJsonInt(message, "sdPage");
    if (requested) {
      sdPage = ScreenType::ForSdPageIndex(*requested);
    }
    if (!sdPage) {
      sdPage = type->defaultSdPage();
    }
  }
  // Only a JSON true sets screenOnly, and it is not checked against the type.
  const bool screenOnly = GetJsonFlag(message, "screenOnly");

  ORVConfigState& state = context.state;
  // The monitor list is fixed after start-up and read without the lock.
  const WindowGeometry geometry = DefaultAddGeometry(state.monitors(), type->aspectRatio());
  // The window is built before locking, with border 0, so the locked section only checks, appends
  // and selects.
  const WindowSpec window(type, geometry.left, geometry.top, geometry.width, geometry.height, 0,
                          sdPage, screenOnly);

  {
    std::unique_lock lock(state.mutex());
    ORVConfig& config = state.config();
    // The duplicate check shares the lock with the append, so the list it checks is the one that
    // gets appended to.
    if (IsSingleInstanceTaken(config.windowSpecs(), *type)) {
      lock.unlock();
      spdlog::warn("Add message rejected duplicate display type {}", type->index());
      return;
    }
    config.addWindowSpec(window);
    state.setDirty(true);
    // This selects the window just appended. With one existing window, the new one is at position
    // 1.
    state.setSelectedIndex(static_cast<int>(config.windowSpecs().size()) - 1);
  }

  // The notification comes before the reply, which carries the types list whose availability may
  // have just changed.
  state.NotifyStateChange(Origin::Structure);
  context.reply(BuildTypesMessageText(state, context.preferences));
  spdlog::info("Action requested: add display type {}", type->index());
}

// This removes the window at a checked position, keeps the selection on the same window or clears
// it, and sets dirty. It then notifies Structure and replies with types, so a freed
// single-instance type shows as available again.
void RunRemoveCommand(const CommandContext& context, const boost::json::object& message) {
  const std::optional<int> id = GetJsonInt(message, "id");
  if (!id) {
    spdlog::warn("Remove message missing required id");
    return;
  }

  ORVConfigState& state = context.state;
  {
    std::unique_lock lock(state.mutex());
    ORVConfig& config = state.config();
    if (!IsValidPosition(*id, config.windowSpecs().size())) {
      lock.unlock();
      spdlog::warn("Remove message rejected invalid id {}", *id);
      return;
    }
    config.removeWindowSpec(static_cast<std::size_t>(*id));
    // If window 1 is removed while window 2 is selected, the selection becomes 1. Removing the
    // selected window clears the selection.
    state.setSelectedIndex(SelectionAfterRemove(state.selectedIndex(), *id));
    state.setDirty(true);
  }

  state.NotifyStateChange(Origin::Structure);
  context.reply(BuildTypesMessageText(state, context.preferences));
  spdlog::info("Window removed at id {}", *id);
}

// alt is read only for the log text and never changes what a key does. An empty, missing or
// non-string key returns without any log line.
void RunKeyCommand(const CommandContext& context, const boost::json::object& message) {
  const std::string key = GetJsonString(message, "key");
  const bool ctrl = GetJsonFlag(message, "ctrl");
  const bool shift = GetJsonFlag(message, "shift");
  const bool alt = GetJsonFlag(message, "alt");
  if (key.empty()) {
    return;
  }

  const KeyCommand command = MapBrowserKey(key, ctrl, shift);
  ORVConfigState& state = context.state;
  switch (command.kind) {
    case KeyCommand::Kind::Nudge: {
      int selected = -1;
      {
        std::unique_lock lock(state.mutex());
        std::vector<WindowSpec>& windows = state.config().windowSpecs();
        selected = state.selectedIndex();
        // With no selection (-1) or a position past the end, the function returns under the lock:
        // nothing changes, nothing is notified, nothing is logged.
        if (!IsValidPosition(selected, windows.size())) {
          return;
        }
        windows[static_cast<std::size_t>(selected)].applyKeyboardAction(command.action,
                                                                        command.delta);
        state.setDirty(true);
      }
      state.NotifyStateChange(Origin::RemoteEdit);
      spdlog::info("Window geometry modified for display {} via arrow key", selected);
      return;
    }
    case KeyCommand::Kind::CycleSelection: {
      int selected = -1;
      {
        std::unique_lock lock(state.mutex());
        // This returns before SelectionAfterTab, whose modulo by count would divide by zero when
        // there are no windows.
        const int count = static_cast<int>(state.config().windowSpecs().size());
        if (count == 0) {
          return;
        }
        // shift reverses the direction; ctrl has no effect here.
        selected = SelectionAfterTab(state.selectedIndex(), count, shift);
        state.setSelectedIndex(selected);
      }
      state.NotifyStateChange(Origin::RemoteEdit);
      spdlog::info("Window selection cycled via Tab to index {}", selected);
      return;
    }
    case KeyCommand::Kind::None:
      // Keys that map to no command are only logged. The document is not touched and no
      // notification is sent.
      spdlog::info("Key pressed: {}", DescribeKey(key, ctrl, shift, alt));
      return;
  }
}

// --- WebSocketApiHandler: the editing commands ---

void WebSocketApiHandler::HandleSelect(WebSocketStream& stream,
                                       const boost::json::object& message) {
  // Each handler builds a SessionContext from this handler, the calling stream, sessions_mutex_
  // and sessions_, then hands it to the matching Run function. The context is a temporary that
  // lives only for the call.
  RunSelectCommand(SessionContext(*this, stream, sessions_mutex_, sessions_), message);
}

void WebSocketApiHandler::HandleAdd(WebSocketStream& stream, const boost::json::object& message) {
  RunAddCommand(SessionContext(*this, stream, sessions_mutex_, sessions_), message);
}

void WebSocketApiHandler::HandleRemove(WebSocketStream& stream,
                                       const boost::json::object& message) {
  RunRemoveCommand(SessionContext(*this, stream, sessions_mutex_, sessions_), message);
}

void WebSocketApiHandler::HandleKey(WebSocketStream& stream, const boost::json::object& message) {
  RunKeyCommand(SessionContext(*this, stream, sessions_mutex_, sessions_), message);
}

void WebSocketApiHandler::HandleGeometry(WebSocketStream& stream,
                                         const boost::json::object& message) {
  RunGeometryCommand(SessionContext(*this, stream, sessions_mutex_, sessions_), message);
}

}  // namespace orvconfig
