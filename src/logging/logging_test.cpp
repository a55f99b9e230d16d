/*
 * Checks the logging module byte for byte: option parsing with its exact standard-error warnings,
 * level names, argument claiming, help texts, and the loggers that InitializeWithFile and
 * InitializeLoggingFromCommandLine install. Parsing tests build argv with Argv and capture
 * standard error. Set-up tests write into a fresh temporary directory, capture standard output for
 * the console sink, and split the captured or read text into "level message" strings with
 * LevelAndMessages. LoggerSetupTest saves spdlog's default logger and level before each test and
 * restores them afterwards, because every set-up call replaces process-wide spdlog state.
 */
#include "logging/logging.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvconfig::logging {
namespace {

namespace fs = std::filesystem;
namespace orv_testing = ::orvconfig::testing;

// argv built from strings, with the program name in front.
class Argv {
 public:
  // pointers_ is filled only after storage_ has reached its final size, because a later insertion
  // into storage_ could move the strings and leave the pointers dangling.
  explicit Argv(std::vector<std::string> args) : storage_(std::move(args)) {
    storage_.insert(storage_.begin(), "orvconfig");
    for (std::string& s : storage_) pointers_.push_back(s.data());
    // A trailing null pointer, as argv[argc] is in a real main; argc() does not count it.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

// Quotes every argument so that empty ones stay visible in the trace, e.g. {"--log-size", ""}
// shows as '--log-size' ''.
std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += "'" + a + "' ";
  return out;
}

// One parsing case: the arguments after the program name, the expected LogConfig fields, and the
// exact text expected on standard error, which is empty when no warning should appear.
struct ParseCase {
  std::vector<std::string> args;
  std::string logFile;
  std::uint64_t maxFileSize;
  std::uint64_t maxFiles;
  bool logToConsole;
  spdlog::level::level_enum level;
  std::string stderrText;
};

TEST(LogConfigParsing, OptionsValuesAndWarnings) {
  constexpr std::uint64_t kMb10 = 10485760;
  constexpr auto kInfo = spdlog::level::info;
  const std::string kUnknownLevel =
      "', using 'info'. Valid levels: trace, debug, info, warn, error, critical, off\n";
  // Number handling follows ParseUnsigned. "  2048kb" skips the spaces and stops at k, giving
  // 2048, and "1023x" gives 1023 and then the too-small warning. "4294967296" is one above the
  // limit, while "-1" and "" have no leading digit, so all three fall back to the default. A later
  // invalid value resets an earlier valid one, as with 4096 followed by abc.
  const ParseCase cases[] = {
      {{}, "", kMb10, 3, false, kInfo, ""},
      {{"-l", "a.log"}, "a.log", kMb10, 3, false, kInfo, ""},
      {{"--log-file", "b.log"}, "b.log", kMb10, 3, false, kInfo, ""},
      // A value is taken as it is, even when it looks like an option.
      {{"--log-file", "-lc"}, "-lc", kMb10, 3, false, kInfo, ""},
      {{"-l", "a.log", "--log-file", "c.log"}, "c.log", kMb10, 3, false, kInfo, ""},
      {{"--log-size", "5242880"}, "", 5242880, 3, false, kInfo, ""},
      {{"--log-size", "1024"}, "", 1024, 3, false, kInfo, ""},
      {{"--log-size", "  2048kb"}, "", 2048, 3, false, kInfo, ""},
      {{"--log-size", "4294967295"}, "", 4294967295ULL, 3, false, kInfo, ""},
      {{"--log-size", "2048", "--log-size", "4096"}, "", 4096, 3, false, kInfo, ""},
      {{"--log-size", "500"},
       "",
       1048576,
       3,
       false,
       kInfo,
       "Warning: Log file size 500 is too small (min 1024 bytes), using 1 MB instead.\n"},
      {{"--log-size", "1023x"},
       "",
       1048576,
       3,
       false,
       kInfo,
       "Warning: Log file size 1023 is too small (min 1024 bytes), using 1 MB instead.\n"},
      {{"--log-size", "abc"},
       "",
       kMb10,
       3,
       false,
       kInfo,
       "Warning: Invalid log file size: abc, using default 10 MB.\n"},
      {{"--log-size", "4096", "--log-size", "abc"},
       "",
       kMb10,
       3,
       false,
       kInfo,
       "Warning: Invalid log file size: abc, using default 10 MB.\n"},
      {{"--log-size", "4294967296"},
       "",
       kMb10,
       3,
       false,
       kInfo,
       "Warning: Invalid log file size: 4294967296, using default 10 MB.\n"},
      {{"--log-size", "-1"},
       "",
       kMb10,
       3,
       false,
       kInfo,
       "Warning: Invalid log file size: -1, using default 10 MB.\n"},
      {{"--log-size", ""},
       "",
       kMb10,
       3,
       false,
       kInfo,
       "Warning: Invalid log file size: , using default 10 MB.\n"},
      {{"--log-count", "7"}, "", kMb10, 7, false, kInfo, ""},
      {{"--log-count", "7", "--log-count", "1"}, "", kMb10, 1, false, kInfo, ""},
      {{"--log-count", "0"},
       "",
       kMb10,
       3,
       false,
       kInfo,
       "Warning: Log file count must be at least 1, using 3 instead.\n"},
      {{"--log-count", "many"},
       "",
       kMb10,
       3,
       false,
       kInfo,
       "Warning: Invalid log file count: many, using default 3.\n"},
      {{"--log-count", "99999999999"},
       "",
       kMb10,
       3,
       false,
       kInfo,
       "Warning: Invalid log file count: 99999999999, using default 3.\n"},
      {{"--log-level", "debug"}, "", kMb10, 3, false, spdlog::level::debug, ""},
      {{"--log-level", "DEBUG", "--log-level", "Error"},
       "",
       kMb10,
       3,
       false,
       spdlog::level::err,
       ""},
      {{"--log-level", "verbose"},
       "",
       kMb10,
       3,
       false,
       kInfo,
       "Warning: Unknown log level 'verbose" + kUnknownLevel},
      {{"-lc"}, "", kMb10, 3, true, kInfo, ""},
      {{"--log-console"}, "", kMb10, 3, true, kInfo, ""},
      {{"--log-file", "a.log", "-lc", "--log-level", "DEBUG"},
       "a.log",
       kMb10,
       3,
       true,
       spdlog::level::debug,
       ""},
      // Foreign options and stray words are passed over; their values are not mistaken for ours.
      {{"-p", "9090", "extra", "-e", "/opt/orv", "--log-count", "4"},
       "",
       kMb10,
       4,
       false,
       kInfo,
       ""},
      // A value option in the last position is ignored.
      {{"-l"}, "", kMb10, 3, false, kInfo, ""},
      {{"--log-file", "a.log", "--log-size"}, "a.log", kMb10, 3, false, kInfo, ""},
      {{"--log-count"}, "", kMb10, 3, false, kInfo, ""},
      {{"-lc", "--log-level"}, "", kMb10, 3, true, kInfo, ""},
  };
  // SCOPED_TRACE labels any failure with the quoted arguments, and standard error is captured
  // around the parse alone, so only warnings from this parse are compared.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    Argv argv(c.args);
    ::testing::internal::CaptureStderr();
    const LogConfig config = ParseLogConfigFromCommandLine(argv.argc(), argv.argv());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText);
    EXPECT_EQ(config.logFile, c.logFile);
    EXPECT_EQ(config.maxFileSize, c.maxFileSize);
    EXPECT_EQ(config.maxFiles, c.maxFiles);
    EXPECT_EQ(config.logToConsole, c.logToConsole);
    EXPECT_EQ(config.level, c.level);
  }
}

TEST(LogConfigParsing, SeveralWarningsInArgumentOrder) {
  // Each bad value gives its own warning, in the order its option appears on the command line:
  // count, then size, then level here.
  Argv argv({"--log-count", "0", "--log-size", "10", "--log-level", "loud"});
  ::testing::internal::CaptureStderr();
  const LogConfig config = ParseLogConfigFromCommandLine(argv.argc(), argv.argv());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: Log file count must be at least 1, using 3 instead.\n"
            "Warning: Log file size 10 is too small (min 1024 bytes), using 1 MB instead.\n"
            "Warning: Unknown log level 'loud', using 'info'. Valid levels: trace, debug, info, "
            "warn, error, critical, off\n");
  // A count of zero falls back to 3, and a size of 10, being below 1024, becomes 1 MB.
  EXPECT_EQ(config.maxFiles, 3u);
  EXPECT_EQ(config.maxFileSize, 1048576u);
  EXPECT_EQ(config.level, spdlog::level::info);
}

TEST(LogLevelNames, NamesIgnoreLetterCase) {
  // Every accepted spelling in several letter cases, each of which must leave standard error
  // empty.
  const struct {
    const char* name;
    spdlog::level::level_enum level;
  } cases[] = {
      {"trace", spdlog::level::trace},       {"TRACE", spdlog::level::trace},
      {"debug", spdlog::level::debug},       {"Debug", spdlog::level::debug},
      {"info", spdlog::level::info},         {"INFO", spdlog::level::info},
      {"warn", spdlog::level::warn},         {"warning", spdlog::level::warn},
      {"WaRnInG", spdlog::level::warn},      {"err", spdlog::level::err},
      {"error", spdlog::level::err},         {"ERROR", spdlog::level::err},
      {"critical", spdlog::level::critical}, {"crit", spdlog::level::critical},
      {"CRIT", spdlog::level::critical},     {"off", spdlog::level::off},
      {"OFF", spdlog::level::off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(StringToLogLevel(c.name), c.level);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST(LogLevelNames, UnknownNamesWarnWithTheNameAsGivenAndYieldInfo) {
  // Names are matched whole and untrimmed, so "warn " with its trailing space, "information" and
  // the empty name are all unknown. The warning repeats each name exactly as given, so "Fatal"
  // keeps its capital letter.
  for (const char* name : {"verbose", "", "Fatal", "warn ", "information"}) {
    SCOPED_TRACE(name);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(StringToLogLevel(name), spdlog::level::info);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("Warning: Unknown log level '") + name +
                  "', using 'info'. Valid levels: trace, debug, info, warn, error, critical, "
                  "off\n");
  }
}

TEST(IsLoggingArgument, ClaimsOptionsAndSkipsTheirValues) {
  // index is the position of arg in argv and argc is the count. A value option is claimed only
  // when index + 1 < argc: "-l" at 1 of 3 moves index to 2, while at 2 of 3 it is refused.
  const struct {
    const char* arg;
    int index;
    int argc;
    bool claimed;
    int indexAfter;
  } cases[] = {
      {"-l", 1, 3, true, 2},
      {"--log-file", 3, 5, true, 4},
      {"--log-size", 1, 3, true, 2},
      {"--log-count", 2, 4, true, 3},
      {"--log-level", 1, 3, true, 2},
      // Last argument: no value follows, so not claimed and the index stays.
      {"-l", 2, 3, false, 2},
      {"--log-file", 1, 2, false, 1},
      {"--log-size", 4, 5, false, 4},
      {"--log-count", 1, 2, false, 1},
      {"--log-level", 1, 2, false, 1},
      // The console flag takes no value and is claimed anywhere.
      {"-lc", 1, 2, true, 1},
      {"--log-console", 1, 5, true, 1},
      {"--log-console", 4, 5, true, 4},
      // Not ours: exact, case-sensitive matches only.
      {"-p", 1, 3, false, 1},
      {"--LOG-FILE", 1, 3, false, 1},
      {"--log-file=a.log", 1, 3, false, 1},
      {"-L", 1, 3, false, 1},
      {"app.log", 1, 3, false, 1},
      {"", 1, 3, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.arg) + " at " + std::to_string(c.index) + " of " +
                 std::to_string(c.argc));
    // A copy, because the function advances index through its reference.
    int index = c.index;
    EXPECT_EQ(IsLoggingArgument(c.arg, index, c.argc), c.claimed);
    EXPECT_EQ(index, c.indexAfter);
  }
}

TEST(LoggingHelpTexts, ExactBytes) {
  // Compared byte for byte, so any change to the help texts must be repeated here.
  EXPECT_EQ(GetLoggingOptionsText(),
            "\n"
            "Logging Options:\n"
            "  -l, --log-file PATH    Write logs to file (path required)\n"
            "  --log-size BYTES       Max size before rotation (default: 10485760 bytes/10MB)\n"
            "  --log-count N          Number of rotated files to keep (default: 3)\n"
            "  --log-level LEVEL      Log level (default: info)\n"
            "                         Valid: trace, debug, info, warn, error, critical, off\n"
            "  -lc, --log-console     Also output logs to console when using file logging\n");
  EXPECT_EQ(GetLoggingExamplesText(),
            "  orvconfig --log-file app.log --log-size 5242880\n"
            "  orvconfig --log-file app.log --log-console --log-level debug\n");
}

// Lines as written by the installed logger: "[date time.ms] [level] message" and an LF.
const std::regex kLineRegex(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[([a-z]+)\] (.*))");

std::string ReadFile(const fs::path& path) { return orv_testing::ReadFileBytes(path); }

// "level message" for every line, checking that each line follows the pattern and ends in LF.
std::vector<std::string> LevelAndMessages(const std::string& text) {
  // Splits on LF. A line that does not fully match kLineRegex, or trailing text without a final
  // LF, is reported as a test failure and left out of the result.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated line: " << text.substr(start);
      break;
    }
    const std::string line = text.substr(start, end - start);
    std::smatch m;
    // regex_match needs the whole line to match; group 1 is the level name as printed, such as
    // warning, and group 2 is the message.
    if (std::regex_match(line, m, kLineRegex)) {
      out.push_back(m[1].str() + " " + m[2].str());
    } else {
      ADD_FAILURE() << "line not in the pattern: " << line;
    }
    start = end + 1;
  }
  return out;
}

// Each test gets its own directory and leaves spdlog's default logger, level and flush level as
// it found them, since the whole test binary shares them.
class LoggerSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Holds the logger itself, so the logger in place before the test survives being replaced and
    // can be reinstalled.
    previous_logger_ = spdlog::default_logger();
    previous_level_ = spdlog::get_level();
  }
  void TearDown() override {
    spdlog::set_default_logger(previous_logger_);
    spdlog::set_level(previous_level_);
    // flush_on(off) leaves no level that triggers an automatic flush, undoing the info flush level
    // that every set-up call sets.
    spdlog::flush_on(spdlog::level::off);
  }

  // temp_ is declared before dir_, so it is constructed first and dir_ can be initialised from its
  // path.
  orv_testing::TempDir temp_;
  const fs::path dir_ = temp_.path();

 private:
  std::shared_ptr<spdlog::logger> previous_logger_;
  spdlog::level::level_enum previous_level_ = spdlog::level::info;
};

TEST_F(LoggerSetupTest, FileOnlyWritesPatternLinesFromInfoUp) {
  const fs::path file = dir_ / "app.log";
  ::testing::internal::CaptureStdout();
  InitializeWithFile(file.string(), 1048576, 3, false);
  spdlog::debug("hidden {}", 1);
  spdlog::info("hello {}", 42);
  spdlog::warn("careful");
  spdlog::error("broken {}", "pipe");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(spdlog::default_logger()->name(), "orvconfig");
  EXPECT_EQ(spdlog::get_level(), spdlog::level::info);
  // Flushed at info without an explicit flush.
  EXPECT_EQ(LevelAndMessages(ReadFile(file)),
            (std::vector<std::string>{"info hello 42", "warning careful", "error broken pipe"}));
}

TEST_F(LoggerSetupTest, FileIsAppendedTo) {
  const fs::path file = dir_ / "app.log";
  // Existing content must survive: the rotating sink is opened without rotating, so new lines
  // follow the old ones.
  orv_testing::WriteFileBytes(file, "earlier run\n");
  InitializeWithFile(file.string(), 1048576, 3, false);
  spdlog::info("later run");
  const std::string text = ReadFile(file);
  // rfind with start 0 checks that the text begins with the earlier line; substr(12) then skips
  // those 12 bytes.
  ASSERT_EQ(text.rfind("earlier run\n", 0), 0u) << text;
  EXPECT_EQ(LevelAndMessages(text.substr(12)), (std::vector<std::string>{"info later run"}));
}

TEST_F(LoggerSetupTest, RotatesAtTheSizeLimitAndKeepsMaxFiles) {
  const fs::path file = dir_ / "app.log";
  constexpr std::size_t kMaxSize = 1024;
  // With a 1024-byte limit and two rotated files, 200 messages force several rotations. Rotated
  // files carry their index before the extension, and app.3.log must never appear.
  InitializeWithFile(file.string(), kMaxSize, 2, false);
  for (int i = 0; i < 200; ++i) spdlog::info("message number {:04d} with some padding text", i);

  for (const char* name : {"app.log", "app.1.log", "app.2.log"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(dir_ / name));
    EXPECT_LE(fs::file_size(dir_ / name), kMaxSize);
    EXPECT_FALSE(LevelAndMessages(ReadFile(dir_ / name)).empty());
  }
  EXPECT_FALSE(fs::exists(dir_ / "app.3.log"));
  // The newest message is in the current file, the older ones were pushed to app.1.log.
  const std::vector<std::string> current = LevelAndMessages(ReadFile(file));
  EXPECT_EQ(current.back(), "info message number 0199 with some padding text");
  const std::vector<std::string> previous = LevelAndMessages(ReadFile(dir_ / "app.1.log"));
  // {:04d} zero-pads the numbers, so string order equals number order ("0099" sorts before
  // "0100"); the last line of app.1.log must therefore be older than the first line of the current
  // file.
  EXPECT_LT(previous.back(), current.front());
}

TEST_F(LoggerSetupTest, ConsoleWithoutFileAndBothWithConsoleFlag) {
  ::testing::internal::CaptureStdout();
  InitializeWithFile("", 1048576, 3, false);
  spdlog::info("to console");
  EXPECT_EQ(LevelAndMessages(::testing::internal::GetCapturedStdout()),
            (std::vector<std::string>{"info to console"}));

  const fs::path file = dir_ / "both.log";
  ::testing::internal::CaptureStdout();
  InitializeWithFile(file.string(), 1048576, 3, true);
  spdlog::warn("to both");
  EXPECT_EQ(LevelAndMessages(::testing::internal::GetCapturedStdout()),
            (std::vector<std::string>{"warning to both"}));
  EXPECT_EQ(LevelAndMessages(ReadFile(file)), (std::vector<std::string>{"warning to both"}));
}

TEST_F(LoggerSetupTest, RefusedFileCountThrowsAndKeepsThePreviousLogger) {
  const auto before = spdlog::default_logger();
  // 200001 is above what the rotating sink accepts, so the call throws while building the sink,
  // and the default logger is still the same pointer afterwards.
  EXPECT_THROW(InitializeWithFile((dir_ / "app.log").string(), 1048576, 200001, false),
               spdlog::spdlog_ex);
  EXPECT_EQ(spdlog::default_logger(), before);
}

// One end-to-end case: the expected "level message" lines on the console and in the file, and the
// level left in spdlog.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test's log file path
  std::vector<std::string> console;
  std::vector<std::string> file;  // empty: the file must not exist
  spdlog::level::level_enum level;
};

TEST_F(LoggerSetupTest, CommandLineSetUpReportsItsSettings) {
  const CommandLineCase cases[] = {
      {"no options", {}, {"info Log level set to: info"}, {}, spdlog::level::info},
      {"file only",
       {"--log-file", "@"},
       {},
       {"info Logging to file: @", "info   Max file size: 10485760 bytes (10.0 MB)",
        "info   Rotated files kept: 3", "info Log level set to: info"},
       spdlog::level::info},
      {"file, console and debug",
       {"--log-file", "@", "-lc", "--log-level", "DEBUG", "--log-size", "5242880", "--log-count",
        "5"},
       {"info Logging to file: @", "info   Max file size: 5242880 bytes (5.0 MB)",
        "info   Rotated files kept: 5", "info   Also logging to console",
        "info Log level set to: debug"},
       {"info Logging to file: @", "info   Max file size: 5242880 bytes (5.0 MB)",
        "info   Rotated files kept: 5", "info   Also logging to console",
        "info Log level set to: debug"},
       spdlog::level::debug},
      {"warn hides the report", {"--log-level", "warn"}, {}, {}, spdlog::level::warn},
      {"level names as spdlog spells them",
       {"--log-level", "trace"},
       {"info Log level set to: trace"},
       {},
       spdlog::level::trace},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes to its own file named after the case, so one case's file cannot satisfy
    // another's check; "no options" and "warn hides the report" must create no file at all.
    const fs::path file = dir_ / (std::string(c.name) + ".log");
    // Replaces the first '@' in each string with this case's path, in the arguments and in the
    // expected lines alike.
    auto substitute = [&](std::vector<std::string> lines) {
      for (std::string& s : lines) {
        if (const std::size_t at = s.find('@'); at != std::string::npos) {
          s.replace(at, 1, file.string());
        }
      }
      return lines;
    };
    Argv argv(substitute(c.args));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    InitializeLoggingFromCommandLine(argv.argc(), argv.argv());
    // Every value here is valid, so nothing may reach standard error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Without -lc, a run with a file writes nothing to the console. Without a file, the console
    // gets only the level line, and at warn even that line is below the threshold.
    EXPECT_EQ(LevelAndMessages(::testing::internal::GetCapturedStdout()), substitute(c.console));
    if (c.file.empty()) {
      EXPECT_FALSE(fs::exists(file));
    } else {
      EXPECT_EQ(LevelAndMessages(ReadFile(file)), substitute(c.file));
    }
    EXPECT_EQ(spdlog::get_level(), c.level);
    // Checks both spdlog's global level and the installed logger's own level, since both are set
    // from the parsed level.
    EXPECT_EQ(spdlog::default_logger()->level(), c.level);
  }
}

TEST_F(LoggerSetupTest, UnusableLogFileFallsBackToTheConsole) {
  // A regular file where the log file's directory should be.
  orv_testing::WriteFileBytes(dir_ / "not-a-dir", "x");
  const std::string path = (dir_ / "not-a-dir" / "app.log").string();
  Argv argv({"--log-file", path});
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  InitializeLoggingFromCommandLine(argv.argc(), argv.argv());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Only the level line appears: once the file is given up, the file summary is not logged.
  EXPECT_EQ(LevelAndMessages(::testing::internal::GetCapturedStdout()),
            (std::vector<std::string>{"info Log level set to: info"}));
  // The text between the prefix and the suffix comes from the exception, so only the fixed ends of
  // the warning are compared.
  EXPECT_EQ(err.rfind("Warning: Cannot use log file '" + path + "': ", 0), 0u) << err;
  EXPECT_TRUE(err.ends_with(", logging to console only.\n")) << err;
  // The fallback builds a fresh logger under the same name.
  EXPECT_EQ(spdlog::default_logger()->name(), "orvconfig");
}

}  // namespace
}  // namespace orvconfig::logging
