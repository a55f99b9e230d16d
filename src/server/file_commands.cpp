/*
 * Carries out the browser's document-level "action" requests (new, load, open recent, template,
 * save, save as, runtime options and quitting) on the shared ORVConfigState, together with the
 * JSON and text helpers they use. Each Run* function changes the document while holding the
 * state's exclusive lock, releases it, and only then notifies listeners and replies. The functions
 * that replace the document also send a fresh "types" reply. WebSocketApiHandler::HandleAction
 * picks the sub-command by its exact "action" string, and each Handle* method wraps the requesting
 * stream in a SessionContext before calling the matching Run* function. The quit-with-save
 * variants quit only when their save reports success.
 */
#include "server/file_commands.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <boost/json/serialize.hpp>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "model/orv_config.h"
#include "server/file_listing.h"
#include "server/json_fields.h"
#include "server/session_context.h"
#include "server/state_messages.h"
#include "server/websocket_api_handler.h"

namespace orvconfig {

namespace {

using Origin = ORVConfigState::StateChangeOrigin;
using ConnectionEvent = ORVConfigState::WebSocketConnectionEvent;

// Empty, or only blanks, tabs, line feeds and carriage returns. Paths
// themselves are never trimmed: a path with a leading blank is used with the
// blank.
bool IsBlank(std::string_view text) {
  // The set holds only these four characters, so a path made only of form feeds or vertical tabs
  // is not blank and is passed on to the loader.
  return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// A selection that no longer names a window of the replaced document is
// cleared, so that it never points past the end of the list (or at a window of
// the previous document beyond it).
void KeepSelectionInRange(ORVConfigState& state) {
  // Must run with the exclusive lock held, after the document has been replaced. Example:
  // selection 2 with a one-window document gives -1, while selection 0 is kept. A value of -1 is
  // never at or above the size, so "none" is kept as it is.
  const int selected = state.selectedIndex();
  if (selected >= static_cast<int>(state.config().windowSpecs().size())) {
    state.setSelectedIndex(-1);
  }
}

void SendTypes(const CommandContext& context) {
  // The "types" text goes only to the requesting session through context.reply; other pages learn
  // of the change through the state broadcast.
  context.reply(BuildTypesMessageText(context.state, context.preferences));
}

// Runs after the lock has been released, because it notifies listeners. The event order is
// RemoteEdit first, then ConfigSaved carrying the current session count; the tests check this
// order.
void AnnounceSaved(const CommandContext& context, const std::string& path) {
  context.preferences.putRecentFile(path);
  context.state.NotifyStateChange(Origin::RemoteEdit);
  context.state.NotifyWebSocketConnectionChange(ConnectionEvent::ConfigSaved,
                                                context.sessionCount());
}

// Sets one switch of the document; notifies only when it changes.
void SetDocumentFlag(const CommandContext& context, bool (ORVConfig::*get)() const,
                     void (ORVConfig::*set)(bool), bool value) {
  // `get` and `set` are member-function pointers, so one body serves every boolean option of
  // ORVConfig.
  ORVConfigState& state = context.state;
  {
    std::unique_lock lock(state.mutex());
    ORVConfig& config = state.config();
    // An unchanged value returns while still inside the lock, so the document is neither marked
    // dirty nor notified.
    if ((config.*get)() == value) {
      return;
    }
    (config.*set)(value);
    state.setDirty(true);
  }
  // Notified outside the lock, so listeners that read the state cannot block on the lock this
  // thread holds.
  state.NotifyStateChange(Origin::RemoteEdit);
}

}  // namespace

void RunNewAction(const CommandContext& context) {
  ORVConfigState& state = context.state;
  {
    std::unique_lock lock(state.mutex());
    // Only the window list is cleared; the path, port and other options of the document stay as
    // they are.
    state.config().windowSpecs().clear();
    state.setSelectedIndex(-1);
    state.setDirty(true);
  }
  // Structure, not RemoteEdit, because the window list itself changed; the "types" reply follows
  // the notification in that order.
  state.NotifyStateChange(Origin::Structure);
  SendTypes(context);
  spdlog::info("Action requested: new \u2014 cleared all windows");
}

void RunLoadAction(const CommandContext& context, const std::string& path) {
  // Refused before any file access, so a blank path never reaches the loader and causes no events.
  if (IsBlank(path)) {
    spdlog::warn("Action requested: load with empty path");
    return;
  }
  // Read into a separate document so that a failed load leaves the live one
  // untouched.
  ORVConfig loaded;
  if (!loaded.loadFromXmlFile(path)) {
    spdlog::error("Action requested: load failed for {}", path);
    return;
  }

  ORVConfigState& state = context.state;
  {
    std::unique_lock lock(state.mutex());
    // Move-assignment replaces the whole document, including its position-tuning, start-up-text
    // and port settings, not just the windows.
    state.config() = std::move(loaded);
    state.setConfigPath(path);
    state.setDirty(false);
    // The selection is checked after the replacement: it is kept only when it is still below the
    // new window count.
    KeepSelectionInRange(state);
  }
  // Recorded before SendTypes, so the "types" reply already lists this file among the recent ones.
  context.preferences.putRecentFile(path);
  state.NotifyStateChange(Origin::Structure);
  SendTypes(context);
  spdlog::info("Action requested: load succeeded for {}", path);
}

void RunOpenRecentAction(const CommandContext& context, const std::string& path) {
  spdlog::info("Action requested: openRecent {}", path);
  RunLoadAction(context, path);
}

void RunNewFromTemplateAction(const CommandContext& context, const std::string& name) {
  if (IsBlank(name)) {
    spdlog::warn("Action requested: newFromTemplate with empty template name");
    return;
  }
  const TemplateMetadata* found = nullptr;
  // Linear search with exact, case-sensitive comparison; the first entry whose name matches is
  // used.
  for (const TemplateMetadata& entry : kTemplateMetadata) {
    if (name == entry.name) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) {
    spdlog::error(
        "Action requested: newFromTemplate failed because template "
        "was not found: {}",
        name);
    return;
  }
  ORVConfig loaded;
  // The template is parsed from its built-in bytes into a separate document, so a parse failure
  // leaves the live one untouched.
  if (!loaded.loadFromXmlData(found->data, found->size)) {
    spdlog::error("Action requested: newFromTemplate failed to load template: {}", name);
    return;
  }

  ORVConfigState& state = context.state;
  {
    std::unique_lock lock(state.mutex());
    state.config() = std::move(loaded);
    // An empty path makes a later plain save refuse until a save-as names a file.
    state.setConfigPath(std::string());
    // Dirty because the content exists nowhere on disk yet.
    state.setDirty(true);
    KeepSelectionInRange(state);
  }
  state.NotifyStateChange(Origin::Structure);
  SendTypes(context);
  spdlog::info("Action requested: newFromTemplate succeeded for {}", name);
}

// The file is written and the dirty flag cleared under one exclusive hold of
// the document lock: with a shared hold for the write, an edit could slip in
// before the flag is cleared and would then be reported as saved although the
// file lacks it.
bool RunSaveAction(const CommandContext& context) {
  ORVConfigState& state = context.state;
  std::string path;
  {
    std::unique_lock lock(state.mutex());
    // The path is read under the same exclusive hold that covers the write, so a concurrent
    // save-as cannot change it between the read and the write.
    path = state.configPath();
    if (path.empty()) {
      // Each failure path releases the lock before logging, so logging never runs under the
      // document lock; nothing has been changed at that point.
      lock.unlock();
      spdlog::warn("Action requested: save with no config path set");
      return false;
    }
    if (!state.config().saveToXmlFile(path)) {
      lock.unlock();
      spdlog::error("Action requested: save failed for {}", path);
      return false;
    }
    state.setDirty(false);
  }
  // Called only after the lock has gone, because it notifies listeners.
  AnnounceSaved(context, path);
  spdlog::info("Action requested: save succeeded for {}", path);
  return true;
}

bool RunSaveAsAction(const CommandContext& context, const std::string& path) {
  if (IsBlank(path)) {
    spdlog::warn("Action requested: saveAs with empty path");
    return false;
  }
  ORVConfigState& state = context.state;
  {
    std::unique_lock lock(state.mutex());
    // The path becomes the document's only after the write succeeds; a failed write keeps the old
    // path and dirty flag.
    if (!state.config().saveToXmlFile(path)) {
      lock.unlock();
      spdlog::error("Action requested: saveAs failed for {}", path);
      return false;
    }
    state.setConfigPath(path);
    state.setDirty(false);
  }
  AnnounceSaved(context, path);
  spdlog::info("Action requested: saveAs succeeded for {}", path);
  return true;
}

void RunSetRuntimeOptionAction(const CommandContext& context, const std::string& option,
                               const std::string& valueText) {
  spdlog::info("Action requested: setRuntimeOption {} = {}", option, valueText);
  // Option names and the "true" text are matched exactly: "Port", "1" or "TRUE" do not select an
  // option or set a flag.
  if (option == "allowPositionTuning") {
    SetDocumentFlag(context, &ORVConfig::positionTuning, &ORVConfig::setPositionTuning,
                    valueText == "true");
  } else if (option == "noStartupTexts") {
    SetDocumentFlag(context, &ORVConfig::noStartupTexts, &ORVConfig::setNoStartupTexts,
                    valueText == "true");
  } else if (option == "port") {
    // The port is parsed before the lock is taken, so an invalid value returns with only a warning
    // and nothing locked or changed.
    const std::optional<int> port = ParseRuntimePort(valueText);
    if (!port) {
      spdlog::warn("Invalid runtime port value: {}", valueText);
      return;
    }
    ORVConfigState& state = context.state;
    {
      std::unique_lock lock(state.mutex());
      // An equal port returns inside the lock with no dirty flag and no notification, the same
      // rule SetDocumentFlag keeps.
      if (state.config().udpPort() == *port) {
        return;
      }
      state.config().setUdpPort(*port);
      state.setDirty(true);
    }
    state.NotifyStateChange(Origin::RemoteEdit);
  } else {
    spdlog::warn("Unknown runtime option requested: {}", option);
  }
}

void RunQuitNowAction(const CommandContext& context) {
  ORVConfigState& state = context.state;
  bool controller = false;
  {
    // Only the mode is read under a shared hold. The broadcast and session closing run after it is
    // released.
    std::shared_lock lock(state.mutex());
    controller = state.operationMode() == ORVConfigState::OperationMode::Controller;
  }
  if (controller) {
    // The program and the display application keep running; only the pages go.
    spdlog::info(
        "Action requested: quitNow in controller mode - closing all "
        "WebSocket connections");
    // The quit message with showReconnect=true is broadcast before the sessions are closed; the
    // tests expect QuitBroadcast then CloseAll.
    context.broadcastQuit(true);
    context.closeAllSessions();
  } else {
    // Interactive mode offers no reconnect, and the program is asked to end through requestQuit.
    context.broadcastQuit(false);
    state.requestQuit(true);
  }
  spdlog::info("Action requested: quitNow (controller mode: {})", controller);
}

// A save that fails keeps the program and the pages running: quitting then
// would throw away the changes that the user has just asked to keep. The page
// still shows them as unsaved.
void RunQuitSaveAction(const CommandContext& context) {
  // RunSaveAction already logs its own failure, so a failed quitSave produces two log lines: the
  // save's line, then this cancellation.
  if (!RunSaveAction(context)) {
    spdlog::warn("Action requested: quitSave cancelled because the save failed");
    return;
  }
  RunQuitNowAction(context);
  spdlog::info("Action requested: quitSave");
}

void RunQuitSaveAsAction(const CommandContext& context, const std::string& path) {
  if (!RunSaveAsAction(context, path)) {
    spdlog::warn("Action requested: quitSaveAs {} cancelled because the save failed", path);
    return;
  }
  RunQuitNowAction(context);
  spdlog::info("Action requested: quitSaveAs {}", path);
}

std::string BuildQuitMessage(bool showReconnect) {
  // boost::json::object keeps insertion order, so the text is always
  // {"type":"quit","showReconnect":...} in this order, which the tests compare byte for byte.
  boost::json::object message;
  message["type"] = "quit";
  message["showReconnect"] = showReconnect;
  return boost::json::serialize(message);
}

// A missing member gives empty text, and so does any kind not listed (null, array, object).
// RunSetRuntimeOptionAction then treats empty text as "not true" or as an invalid port.
std::string RuntimeOptionValueText(const boost::json::value* value) {
  if (value == nullptr) {
    return {};
  }
  switch (value->kind()) {
    case boost::json::kind::bool_:
      return value->get_bool() ? "true" : "false";
    case boost::json::kind::int64:
      return std::to_string(value->get_int64());
    case boost::json::kind::uint64:
      return std::to_string(value->get_uint64());
    case boost::json::kind::double_:
      // Six fixed decimals: 1e3 gives "1000.000000" and 9099.7 gives "9099.700000", and
      // ParseRuntimePort reads the latter as 9099.
      return fmt::format("{:.6f}", value->get_double());
    case boost::json::kind::string:
      return std::string(value->get_string());
    default:
      return {};
  }
}

std::optional<int> ParseRuntimePort(const std::string& text) {
  std::size_t i = 0;
  // Leading white space is a blank or any character from tab to carriage return (tab, line feed,
  // vertical tab, form feed, carriage return).
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
    ++i;
  }
  bool negative = false;
  // One optional sign, and it must come right before the digits: " - 5" stops at the blank after
  // the sign, finds no digits and is refused.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t firstDigit = i;
  std::int64_t magnitude = 0;
  bool tooLarge = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once the magnitude passes 2147483648, accumulating stops, but the loop still consumes the
    // digits. The largest value multiplied is 2147483648, so the int64 arithmetic cannot overflow
    // even for a 23-digit input.
    if (!tooLarge) {
      magnitude = magnitude * 10 + (text[i] - '0');
      tooLarge = magnitude > 2147483648LL;
    }
  }
  // No digits ("", "+", "abc") or a magnitude too large for 32 bits gives empty. Anything after
  // the digits ("12abc") is ignored.
  if (i == firstDigit || tooLarge) {
    return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // "-0" becomes 0 and is accepted, while "-1" and "65536" fall outside the range and are refused.
  if (value < 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// --- WebSocketApiHandler: the "action" dispatch and the file browser ---

void WebSocketApiHandler::HandleAction(WebSocketStream& stream,
                                       const boost::json::object& message) {
  // Dispatch is by exact string comparison; any other value, including a missing action, goes to
  // HandleUnknownCommand.
  const std::string action = GetJsonString(message, "action");
  if (action == "new") {
    HandleActionNew(stream);
  } else if (action == "save") {
    HandleActionSave(stream);
  } else if (action == "quitNow") {
    HandleActionQuitNow(stream);
  } else if (action == "load") {
    HandleActionLoad(stream, GetJsonString(message, "path"));
  } else if (action == "saveAs") {
    HandleActionSaveAs(stream, GetJsonString(message, "path"));
  } else if (action == "quitSave") {
    HandleActionQuitSave(stream);
  } else if (action == "quitSaveAs") {
    HandleActionQuitSaveAs(stream, GetJsonString(message, "path"));
  } else if (action == "newFromTemplate") {
    HandleActionNewFromTemplate(stream, GetJsonString(message, "template"));
  } else if (action == "openRecent") {
    HandleActionOpenRecent(stream, GetJsonString(message, "path"));
  } else if (action == "setRuntimeOption") {
    HandleActionSetRuntimeOption(stream, GetJsonString(message, "option"),
                                 RuntimeOptionValueText(message.if_contains("value")));
  } else {
    HandleUnknownCommand(stream, message);
  }
}

void WebSocketApiHandler::HandleFsList(WebSocketStream& stream,
                                       const boost::json::object& message) {
  // The requested path is passed straight to BuildFileListMessage and the result is sent only to
  // the requesting stream.
  SendJson(stream, BuildFileListMessage(GetJsonString(message, "path")));
}

void WebSocketApiHandler::BroadcastQuitMessage(bool showReconnect) {
  BroadcastJson(BuildQuitMessage(showReconnect), nullptr);
}

void WebSocketApiHandler::HandleActionNew(WebSocketStream& stream) {
  // Each Handle* builds a SessionContext from this handler, the requesting stream and the session
  // list with its mutex, and hands it to the matching Run* function.
  RunNewAction(SessionContext(*this, stream, sessions_mutex_, sessions_));
}

void WebSocketApiHandler::HandleActionSave(WebSocketStream& stream) {
  RunSaveAction(SessionContext(*this, stream, sessions_mutex_, sessions_));
}

void WebSocketApiHandler::HandleActionQuitNow(WebSocketStream& stream) {
  RunQuitNowAction(SessionContext(*this, stream, sessions_mutex_, sessions_));
}

void WebSocketApiHandler::HandleActionLoad(WebSocketStream& stream, const std::string& path) {
  RunLoadAction(SessionContext(*this, stream, sessions_mutex_, sessions_), path);
}

void WebSocketApiHandler::HandleActionSaveAs(WebSocketStream& stream, const std::string& path) {
  RunSaveAsAction(SessionContext(*this, stream, sessions_mutex_, sessions_), path);
}

void WebSocketApiHandler::HandleActionQuitSave(WebSocketStream& stream) {
  RunQuitSaveAction(SessionContext(*this, stream, sessions_mutex_, sessions_));
}

void WebSocketApiHandler::HandleActionQuitSaveAs(WebSocketStream& stream, const std::string& path) {
  RunQuitSaveAsAction(SessionContext(*this, stream, sessions_mutex_, sessions_), path);
}

void WebSocketApiHandler::HandleActionNewFromTemplate(WebSocketStream& stream,
                                                      const std::string& templateName) {
  RunNewFromTemplateAction(SessionContext(*this, stream, sessions_mutex_, sessions_), templateName);
}

void WebSocketApiHandler::HandleActionOpenRecent(WebSocketStream& stream, const std::string& path) {
  RunOpenRecentAction(SessionContext(*this, stream, sessions_mutex_, sessions_), path);
}

void WebSocketApiHandler::HandleActionSetRuntimeOption(WebSocketStream& stream,
                                                       const std::string& option,
                                                       const std::string& valueText) {
  RunSetRuntimeOptionAction(SessionContext(*this, stream, sessions_mutex_, sessions_), option,
                            valueText);
}

}  // namespace orvconfig
