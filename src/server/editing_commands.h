#pragma once

#include <boost/json/object.hpp>

#include "server/command_context.h"

// The browser's editing commands: "select", "geometry", "add", "remove" and
// "key". Each reads and checks its members without any lock, changes the
// document under the exclusive document lock, releases it, notifies the state's
// listeners (whose WebSocket listener broadcasts the new "state"), sends a
// direct reply where one is due, and logs. Refused input is logged at warning
// level and otherwise ignored: nothing is notified and nothing is answered.
//
// Windows are addressed by their position in the document's list; a position is
// checked under the lock against the list as it is then. Safe to call from any
// thread, never with the document lock held.

namespace orvconfig {

// "id": a window position, or any negative value to clear the selection.
// Notifies RemoteEdit only when the selection changes; never marks the document
// dirty.
void RunSelectCommand(const CommandContext& context, const boost::json::object& message);

// "id", "left", "top", "width", "height": stored as given (no clamping), dirty
// set; RemoteEdit.
void RunGeometryCommand(const CommandContext& context, const boost::json::object& message);

// "displayType", optional "sdPage" and "screenOnly": appends a window of that
// type at the default geometry, selects it, sets dirty; Structure; then replies
// with a fresh "types" message.
void RunAddCommand(const CommandContext& context, const boost::json::object& message);

// "id": removes that window, keeps the selection on the same window (or clears
// it), sets dirty; Structure; then replies with a fresh "types" message.
void RunRemoveCommand(const CommandContext& context, const boost::json::object& message);

// "key" with "ctrl", "shift", "alt": nudges the selected window (dirty,
// RemoteEdit), cycles the selection on Tab (RemoteEdit, not dirty), or only
// logs any other key.
void RunKeyCommand(const CommandContext& context, const boost::json::object& message);

}  // namespace orvconfig
