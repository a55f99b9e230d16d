/*
 * Handles the command line: it either prints version or help and tells the caller to stop, or
 * applies options to the shared config state and the AppState. ParseCommandLine walks argv once,
 * left to right, so a later option overrides an earlier one. Port and path values are written
 * under the config state's exclusive lock. Bad port values and unknown options are only logged,
 * and ParsePortNumber reads numbers in the manner of strtoul.
 */
#include "app/command_line.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <shared_mutex>

#include "app/app_state.h"
#include "logging/logging.h"
#include "model/orv_config_state.h"
#include "process/orv_controller.h"

namespace orvconfig::app {

namespace {

constexpr const char* kProductName = "ORV Config ";

bool IsCSpace(char c) {
  // The same characters std::isspace accepts in the C locale.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string VersionText() { return std::string(kProductName) + ORV_VERSION + "\n"; }

std::string HelpText() {
  std::string text;
  text += std::string(kProductName) + ORV_VERSION + " - Command Line Options\n";
  text += std::string(34, '=') + "\n\n";
  text += "Usage: orvconfig [options]\n\n";
  text += "Application Options:\n";
  text += "  -h, --help             Show this help message\n";
  text += "  -v, --version          Show version and exit\n";
  text += "  -r, --remote           Do not show browser on startup\n";
  text += "  -p, --port PORT        Web server port (default: 8080)\n";
  text += "  -e, --orv PATH         Path to Velmar Display App executable\n";
  text += logging::GetLoggingOptionsText();
  text += "\nExamples:\n";
  text += "  orvconfig --port 9090\n";
  text += "  orvconfig -e /path/to/orv --port 8080\n";
  text += logging::GetLoggingExamplesText();
  text += "\n";
  return text;
}

// Reads leading whitespace, an optional sign and decimal digits, and ignores anything after the
// digits, so "80x" gives 80. A minus negates modulo 2^32, so "-1" gives 4294967295. There is no
// value when no digit is found or the magnitude exceeds 4294967295.
std::optional<uint32_t> ParsePortNumber(const std::string& text) {
  constexpr uint64_t kLimit = 4294967295u;
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t magnitude = 0;
  bool anyDigit = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    anyDigit = true;
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    // Once beyond the limit the value is invalid whatever follows; stop before it can wrap.
    if (magnitude > kLimit) return std::nullopt;
  }
  if (!anyDigit) return std::nullopt;
  const auto value = static_cast<uint32_t>(magnitude);
  return negative ? static_cast<uint32_t>(0u - value) : value;
}

bool ParseCommandLine(int argc, char** argv, AppState* state) {
  ORVConfigState& configState = *state->configState;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-v" || arg == "--version") {
      std::cout << VersionText() << std::flush;
      // False tells the caller that start-up should not go on to the loop.
      return false;
    }
    if (arg == "-h" || arg == "--help") {
      std::cout << HelpText() << std::flush;
      return false;
    }
    if (arg == "-r" || arg == "--remote") {
      state->openBrowser = false;
      spdlog::info("Command line: Remote mode enabled; UI will not be shown on startup.");
      continue;
    }
    // An option without a following value is not taken here; a trailing "-p" falls through to the
    // unknown-option warning.
    if ((arg == "-p" || arg == "--port") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (const std::optional<uint32_t> number = ParsePortNumber(value)) {
        // Only the low 16 bits are kept: 70000 becomes 4464, 65536 becomes 0, and "-1" becomes
        // 65535.
        const auto port = static_cast<uint16_t>(*number & 0xFFFFu);
        {
          std::unique_lock lock(configState.mutex());
          configState.setWebServerPort(port);
        }
        spdlog::info("Command line: WebSocket port set to {}", port);
      } else {
        spdlog::error("Command line: Invalid port value: {}", value);
      }
      continue;
    }
    if ((arg == "-e" || arg == "--orv") && i + 1 < argc) {
      const std::string path = argv[++i];
      {
        std::unique_lock lock(configState.mutex());
        configState.setOrvExecutablePath(path);
      }
      spdlog::info("Command line: ORV executable path set to {}", path);
      // The controller gets the same path too, outside the lock.
      state->controller.SetExecutablePath(path, configState);
      continue;
    }
    // Logging options are recognised before the unknown-option check, so they draw no warning.
    if (logging::IsLoggingArgument(arg, i, argc)) continue;
    // Arguments not starting with '-' are ignored without a message.
    if (!arg.empty() && arg[0] == '-') {
      spdlog::warn("Command line: Unknown option '{}'. Use --help for usage information.", arg);
    }
  }
  return true;
}

}  // namespace orvconfig::app
