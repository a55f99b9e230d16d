#pragma once

namespace orvconfig::platform {

// The system's requests to end the program (POSIX: SIGINT and SIGTERM), noted by a handler that
// does nothing but set a flag, so that the main loop can quit in its own time and tear down.

// Installs the handlers. Call once from the main thread before other threads exist.
void InstallQuitSignalHandlers();

// True once per request noted since the last call: reads and clears the flag. Any thread.
bool TakeQuitSignal();

}  // namespace orvconfig::platform
