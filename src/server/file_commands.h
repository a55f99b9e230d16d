#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>

#include "server/command_context.h"

// The browser's document-level requests, the sub-commands of "action".
// WebSocketApiHandler reads the message's members and calls the matching
// function below. Outcomes are logged; successful changes reach every page
// through the "state" broadcast of the state's listener, and "new", "load",
// "openRecent" and "newFromTemplate" also reply with a fresh "types" message.
//
// Paths are UTF-8 text from the browser and are used as given (never trimmed):
// the user may open or save any file the program can reach. Each change is made
// under the exclusive document lock and notified after it is released. Safe to
// call from any thread, never with the document lock held.

namespace orvconfig {

// Empties the window list, clears the selection, sets dirty; keeps the file
// path.
void RunNewAction(const CommandContext& context);

// Reads the file into a separate document first; only a successful read
// replaces the live one (path set, dirty cleared, file remembered among the
// recent files). A blank path is refused.
void RunLoadAction(const CommandContext& context, const std::string& path);
// Logs the request, then as RunLoadAction.
void RunOpenRecentAction(const CommandContext& context, const std::string& path);

// Replaces the document with a built-in template ("minimal.xml" or
// "demo-dual.xml", exact names): no file path, dirty. The recent files are not
// touched.
void RunNewFromTemplateAction(const CommandContext& context, const std::string& name);

// Writes the document to its file path (atomically), then clears dirty,
// remembers the file, notifies RemoteEdit and reports ConfigSaved. True when
// the file was written. Without a path, or when the write fails, nothing
// changes.
bool RunSaveAction(const CommandContext& context);
// As RunSaveAction, to `path`, which becomes the document's path on success.
bool RunSaveAsAction(const CommandContext& context, const std::string& path);

// "allowPositionTuning" and "noStartupTexts" are set exactly when the text is
// "true"; "port" takes a decimal integer from 0 to 65535 (see
// ParseRuntimePort). Notifies only on a change.
void RunSetRuntimeOptionAction(const CommandContext& context, const std::string& option,
                               const std::string& valueText);

// Controller mode: tells the pages they may reconnect and closes every session;
// the program keeps running. Interactive mode: tells the pages and asks the
// program to quit.
void RunQuitNowAction(const CommandContext& context);
// Save (or save as), then quit. When the document could not be saved the
// program does not quit, so the changes that the user asked to keep are not
// thrown away.
void RunQuitSaveAction(const CommandContext& context);
void RunQuitSaveAsAction(const CommandContext& context, const std::string& path);

// The "quit" message: {"type":"quit","showReconnect":flag}.
std::string BuildQuitMessage(bool showReconnect);

// The "value" of "setRuntimeOption" as text: "true"/"false", an integer's
// decimal digits, a floating-point number with six decimals (1.5 gives
// "1.500000"), a string as it is; empty text for null, arrays, objects and a
// missing value (nullptr).
std::string RuntimeOptionValueText(const boost::json::value* value);

// The UDP port in `text`: a signed decimal integer after optional leading white
// space, digits up to the first non-digit, the rest ignored. Empty when there
// are no digits, the number does not fit in 32 bits, or it lies outside 0 to
// 65535.
std::optional<int> ParseRuntimePort(const std::string& text);

}  // namespace orvconfig
