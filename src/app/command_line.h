#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvconfig::app {

struct AppState;

// The help text, byte for byte as `--help` prints it (logging section included).
std::string HelpText();
// "ORV Config <version>" and a line feed, as `--version` prints it.
std::string VersionText();

// Reads a port value the way the command line does: leading white space skipped, an optional
// sign, decimal digits up to the first non-digit (the rest ignored); a minus negates modulo 2^32.
// Empty when there is no digit or the digits exceed 4294967295. The port is the low 16 bits of
// the result.
std::optional<uint32_t> ParsePortNumber(const std::string& text);

// Applies the application options in argv[1..argc-1] to `state` (its configState must be set),
// skipping the logging options. Prints the help or version text to standard output and returns
// false at once for -h/--help or -v/--version; true otherwise. No argument makes it fail: bad
// values and unknown options are logged and skipped. Main thread, once, during start-up.
bool ParseCommandLine(int argc, char** argv, AppState* state);

}  // namespace orvconfig::app
