#pragma once

#include <string>

namespace orvconfig::platform {

// Asks the desktop to open `url` in the user's default browser and returns without waiting for
// the browser. True when the opener was started; false when it could not be (it is missing, or
// the system refused to start it). The URL is passed as one argument, never through a shell.
//
// POSIX: starts "xdg-open" (macOS: "open") found on PATH, with standard input, output and error
// inherited and no other open file of this process. The opener is reaped by a detached thread, so
// it leaves no zombie. Thread-safe.
bool OpenUrlInDefaultBrowser(const std::string& url);

}  // namespace orvconfig::platform
