#pragma once

#include <spdlog/common.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The process-wide logger: one spdlog default logger named "orvconfig", built from the command
// line before anything else of the program runs. Every module logs through spdlog's free
// functions (spdlog::info, spdlog::warn, ...) with "{}" placeholders.
//
// Set-up is not thread-safe: it runs once, before any other thread exists. The logger it
// installs uses thread-safe sinks, so logging through it afterwards is safe from any thread.
//
// Problems found while parsing the options are written to standard error, since no logger exists
// yet at that point.

namespace orvconfig::logging {

// Name of the default logger this module installs.
inline constexpr const char* kLoggerName = "orvconfig";

// Line pattern of every sink: local time with milliseconds, the level name (coloured on a colour
// console), the message.
inline constexpr const char* kLogPattern = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] %v";

// Logging settings taken from the command line.
struct LogConfig {
  // Path of the log file; empty means no file.
  std::string logFile;
  // Size in bytes at which the file is rotated.
  std::uint64_t maxFileSize = 10485760;
  // Number of rotated files kept.
  std::uint64_t maxFiles = 3;
  // Also log to the console when a file is used.
  bool logToConsole = false;
  // Threshold for all messages.
  spdlog::level::level_enum level = spdlog::level::info;
};

// Maps a level name, compared without regard to ASCII letter case, to its level: "trace",
// "debug", "info", "warn"/"warning", "err"/"error", "critical"/"crit", "off". Any other name
// writes a warning to standard error and yields info.
spdlog::level::level_enum StringToLogLevel(const std::string& name);

// True when `arg` is a logging option. An option that takes a value is claimed only when a value
// follows it (index + 1 < argc); `index` is then advanced onto that value so the caller skips it.
// A value option in the last position is not claimed and leaves `index` unchanged.
bool IsLoggingArgument(const std::string& arg, int& index, int argc);

// The logging section of the program's help text; every line ends with a line feed and the first
// line is empty.
std::string GetLoggingOptionsText();

// The two logging examples of the help text, each line ending with a line feed.
std::string GetLoggingExamplesText();

// Reads the logging options from argv[1..argc-1]. Never fails: unusable values are replaced by
// their defaults with a warning on standard error; the last occurrence of an option wins.
LogConfig ParseLogConfigFromCommandLine(int argc, char** argv);

// Builds the "orvconfig" logger and installs it as spdlog's default logger, replacing the
// previous one. With a non-empty `path`, logs go to a size-rotated file (appended to, not
// rotated at opening) and, when `console` is true, to the colour console as well; with an empty
// `path`, to the console only. The level of all loggers is set to info and messages at info or
// above are flushed at once.
//
// Throws spdlog::spdlog_ex, leaving the previous default logger in place, when the file cannot
// be opened or created or when the rotating sink refuses `maxSize` (0) or `maxFiles` (above
// 200000).
void InitializeWithFile(const std::string& path, std::size_t maxSize, std::size_t maxFiles,
                        bool console);

// The program's entry point for logging set-up: parses the options, installs the logger, sets
// the level and reports the settings at info level. When the log file cannot be used, a warning
// goes to standard error and logging continues on the console only.
void InitializeLoggingFromCommandLine(int argc, char** argv);

}  // namespace orvconfig::logging
