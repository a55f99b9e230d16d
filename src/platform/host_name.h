#pragma once

#include <string>

namespace orvconfig::platform {

// This machine's host name as the operating system reports it (not resolved, not lower-cased);
// empty text when it cannot be read. Thread-safe.
std::string GetHostName();

}  // namespace orvconfig::platform
