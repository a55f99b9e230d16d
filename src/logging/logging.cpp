/*
 * Turns the command line into logging settings and installs a matching spdlog default logger.
 * ParseLogConfigFromCommandLine scans argv with the same option tables as IsLoggingArgument. It
 * checks numbers with ParseUnsigned and level names with StringToLogLevel, and writes problems to
 * standard error because no logger exists yet. InitializeLoggingFromCommandLine passes the result
 * to InitializeWithFile, retries with the console alone when building the file sink throws,
 * applies the parsed level and then logs a summary of the settings. The help-text functions only
 * return fixed strings that describe the same options.
 */
#include "logging/logging.h"

#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace orvconfig::logging {
namespace {

// These two match the defaults in LogConfig and are put back when a value cannot be read or, for
// the count, is zero.
constexpr std::uint64_t kDefaultMaxFileSize = 10485760;
// Sizes below kMinFileSize are not kept but replaced by kSmallFileSizeReplacement: 500 becomes
// 1048576, while 1024 itself is accepted.
constexpr std::uint64_t kMinFileSize = 1024;
constexpr std::uint64_t kSmallFileSizeReplacement = 1048576;
constexpr std::uint64_t kDefaultMaxFiles = 3;
// Largest value the size and count options accept: the range of a 32-bit unsigned long, which
// the option values have always been limited to.
constexpr std::uint64_t kMaxOptionValue = 4294967295ULL;

// Standard error is unbuffered; one fputs per message keeps each warning in one piece.
void WarnToStderr(const std::string& text) { std::fputs((text + "\n").c_str(), stderr); }

// Only 'A' to 'Z' change; every other byte, including those above 127, passes through unchanged
// whatever the locale.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The six characters the C locale counts as white space.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an unsigned decimal number: leading white space is skipped and reading stops at the first
// non-digit. Empty result when no digit is found or the number exceeds kMaxOptionValue. A sign
// is not a digit, so "-1" is refused rather than wrapped around.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsCSpace(text[pos])) ++pos;
  std::uint64_t value = 0;
  bool any_digit = false;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    any_digit = true;
    value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    // Checked after every digit, so before a refusal the value is at most ten times the limit plus
    // nine and the 64-bit arithmetic cannot overflow. For example, "4294967296" reaches 4294967296
    // at its last digit and is refused.
    if (value > kMaxOptionValue) return std::nullopt;
  }
  if (!any_digit) return std::nullopt;
  return value;
}

// Options that consume the next argument. Matching is exact and case-sensitive, so neither
// "--log-file=a.log" nor "--LOG-FILE" is one of them.
bool TakesValue(std::string_view arg) {
  return arg == "-l" || arg == "--log-file" || arg == "--log-size" || arg == "--log-count" ||
         arg == "--log-level";
}

bool IsConsoleFlag(std::string_view arg) { return arg == "-lc" || arg == "--log-console"; }

}  // namespace

// The name is lowercased once so that each accepted spelling needs only one comparison; the
// warning still quotes the name as given.
spdlog::level::level_enum StringToLogLevel(const std::string& name) {
  std::string lower;
  lower.reserve(name.size());
  for (char c : name) lower.push_back(AsciiLower(c));

  if (lower == "trace") return spdlog::level::trace;
  if (lower == "debug") return spdlog::level::debug;
  if (lower == "info") return spdlog::level::info;
  if (lower == "warn" || lower == "warning") return spdlog::level::warn;
  if (lower == "err" || lower == "error") return spdlog::level::err;
  if (lower == "critical" || lower == "crit") return spdlog::level::critical;
  if (lower == "off") return spdlog::level::off;

  WarnToStderr("Warning: Unknown log level '" + name +
               "', using 'info'. Valid levels: trace, debug, info, warn, error, critical, off");
  return spdlog::level::info;
}

bool IsLoggingArgument(const std::string& arg, int& index, int argc) {
  // The console flag takes no value, so it is claimed in any position, even the last.
  if (IsConsoleFlag(arg)) return true;
  if (TakesValue(arg) && index + 1 < argc) {
    ++index;
    return true;
  }
  return false;
}

std::string GetLoggingOptionsText() {
  return "\n"
         "Logging Options:\n"
         "  -l, --log-file PATH    Write logs to file (path required)\n"
         "  --log-size BYTES       Max size before rotation (default: 10485760 bytes/10MB)\n"
         "  --log-count N          Number of rotated files to keep (default: 3)\n"
         "  --log-level LEVEL      Log level (default: info)\n"
         "                         Valid: trace, debug, info, warn, error, critical, off\n"
         "  -lc, --log-console     Also output logs to console when using file logging\n";
}

std::string GetLoggingExamplesText() {
  return "  orvconfig --log-file app.log --log-size 5242880\n"
         "  orvconfig --log-file app.log --log-console --log-level debug\n";
}

LogConfig ParseLogConfigFromCommandLine(int argc, char** argv) {
  LogConfig config;
  // Starts at 1 to skip the program name. Each option overwrites its field, so the last occurrence
  // wins, and an invalid last value resets the field to its default.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (IsConsoleFlag(arg)) {
      config.logToConsole = true;
      continue;
    }
    // Foreign arguments are passed over one at a time; a value option in the last position has
    // nothing to read and is dropped without a warning.
    if (!TakesValue(arg) || i + 1 >= argc) continue;

    // The next argument is consumed as the value whatever it looks like, so "--log-file -lc" names
    // a file called -lc.
    const std::string value = argv[++i];
    if (arg == "-l" || arg == "--log-file") {
      config.logFile = value;
    } else if (arg == "--log-size") {
      const std::optional<std::uint64_t> size = ParseUnsigned(value);
      if (!size) {
        WarnToStderr("Warning: Invalid log file size: " + value + ", using default 10 MB.");
        config.maxFileSize = kDefaultMaxFileSize;
      } else if (*size < kMinFileSize) {
        WarnToStderr("Warning: Log file size " + std::to_string(*size) +
                     " is too small (min 1024 bytes), using 1 MB instead.");
        config.maxFileSize = kSmallFileSizeReplacement;
      } else {
        config.maxFileSize = *size;
      }
    } else if (arg == "--log-count") {
      const std::optional<std::uint64_t> count = ParseUnsigned(value);
      if (!count) {
        WarnToStderr("Warning: Invalid log file count: " + value + ", using default 3.");
        config.maxFiles = kDefaultMaxFiles;
      } else if (*count == 0) {
        WarnToStderr("Warning: Log file count must be at least 1, using 3 instead.");
        config.maxFiles = kDefaultMaxFiles;
      } else {
        config.maxFiles = *count;
      }
    } else {  // --log-level
      config.level = StringToLogLevel(value);
    }
  }
  return config;
}

void InitializeWithFile(const std::string& path, std::size_t maxSize, std::size_t maxFiles,
                        bool console) {
  // The sink list is never empty: an empty path always adds the console sink, and a non-empty path
  // adds the file sink.
  std::vector<spdlog::sink_ptr> sinks;
  if (!path.empty()) {
    // Building the rotating sink is the step that throws on a bad path or limit, before the
    // default logger is touched.
    sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        path, maxSize, maxFiles, /*rotate_on_open=*/false));
  }
  if (path.empty() || console) {
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
  }

  auto logger = std::make_shared<spdlog::logger>(kLoggerName, sinks.begin(), sinks.end());
  // The platform's own line end: LF on POSIX, CR LF on Windows.
  logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
      kLogPattern, spdlog::pattern_time_type::local, spdlog::details::os::default_eol));

  spdlog::set_default_logger(std::move(logger));
  // Resets the level to info; InitializeLoggingFromCommandLine replaces it afterwards with the
  // parsed level.
  spdlog::set_level(spdlog::level::info);
  // Messages at info or higher are flushed as they are written, so the file is current without an
  // explicit flush; trace and debug messages do not trigger a flush.
  spdlog::flush_on(spdlog::level::info);
}

void InitializeLoggingFromCommandLine(int argc, char** argv) {
  const LogConfig config = ParseLogConfigFromCommandLine(argc, argv);

  // Records whether the file sink is really installed; the file summary below is logged only then.
  bool file_in_use = !config.logFile.empty();
  try {
    InitializeWithFile(config.logFile, config.maxFileSize, config.maxFiles, config.logToConsole);
  } catch (const spdlog::spdlog_ex& e) {
    // An unusable log file must not end the program before it has started: keep the console.
    WarnToStderr("Warning: Cannot use log file '" + config.logFile + "': " + e.what() +
                 ", logging to console only.");
    file_in_use = false;
    // Console only, without the file. With an empty path no rotating sink is built, so this call
    // does not reach the step that threw.
    InitializeWithFile("", config.maxFileSize, config.maxFiles, false);
  }

  // Applied after set-up because InitializeWithFile always resets the level to info; at warn or
  // above, the info summary below is suppressed.
  spdlog::set_level(config.level);

  if (file_in_use) {
    spdlog::info("Logging to file: {}", config.logFile);
    // Example: 5242880 bytes divided by 1048576 prints as 5.0 MB.
    spdlog::info("  Max file size: {} bytes ({:.1f} MB)", config.maxFileSize,
                 static_cast<double>(config.maxFileSize) / 1048576.0);
    spdlog::info("  Rotated files kept: {}", config.maxFiles);
    if (config.logToConsole) spdlog::info("  Also logging to console");
  }
  // Printed with spdlog's own level name rather than the text given on the command line, so DEBUG
  // appears as debug.
  spdlog::info("Log level set to: {}", spdlog::level::to_string_view(config.level));
}

}  // namespace orvconfig::logging
