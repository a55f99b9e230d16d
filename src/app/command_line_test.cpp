/*
 * Tests the command-line parser three ways. ParseCommandLine is called in-process on a Parser
 * built afresh for each case, and the port, browser flag, mode and recorded log lines are checked.
 * ParsePortNumber is checked directly against a table. The help and version paths run the built
 * program as a child process, because they print to standard output and end the program; those
 * tests check its output, exit status and log file.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "logging/logging.h"
#include "model/orv_config_state.h"
#include "support/child_program.h"
#include "support/recorded_log.h"
#include "support/temp_dir.h"

namespace orvconfig::app {
namespace {

namespace fs = std::filesystem;
using orvconfig::testing::RecordedLog;
using orvconfig::testing::TempDir;
using Level = spdlog::level::level_enum;
using Mode = ORVConfigState::OperationMode;

// argv built from strings, with the program name in front.
class Argv {
 public:
  // storage_ owns the strings and pointers_ points into them. Nothing is added to storage_ after
  // the pointers are taken, so the pointers stay valid for the object's lifetime.
  explicit Argv(std::vector<std::string> args) : storage_(std::move(args)) {
    // argv[0] is the program name, so the options start at argv[1], as ParseCommandLine expects.
    storage_.insert(storage_.begin(), "orvconfig");
    for (std::string& s : storage_) pointers_.push_back(s.data());
    // The trailing null gives argv[argc] == nullptr, as in a real argv; argc() does not count it.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  // Not const, because ParseCommandLine takes char**.
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

// Quotes each argument so that empty or blank arguments show up in SCOPED_TRACE output. For
// example, {"-p", ""} gives "'-p' '' ".
std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += "'" + a + "' ";
  return out;
}

// A state of its own (no SDL, no network), a record pointing at it and the log of the parse.
struct Parser {
  // ParseCommandLine requires configState to be set, so the record is pointed at this object's own
  // state before any parse.
  Parser() : configState_({}, {}) { app_.configState = &configState_; }

  bool Parse(std::vector<std::string> args) {
    Argv argv(std::move(args));
    return ParseCommandLine(argv.argc(), argv.argv(), &app_);
  }

  ORVConfigState configState_;
  AppState app_;
  RecordedLog log_;
};

// Protected inheritance lets the test bodies use Parse, configState_, app_ and log_ directly.
class CommandLineTest : public ::testing::Test, protected Parser {};

struct ParseCase {
  std::vector<std::string> args;
  uint16_t port;
  bool openBrowser;
  std::vector<std::pair<Level, std::string>> lines;
};

// The fixed tail of every unknown-option warning; each expected line is "…Unknown option '" +
// option + kUnknown.
const std::string kUnknown = "'. Use --help for usage information.";

TEST(CommandLine, OptionsApplyInOrderAndBadInputIsLoggedAndSkipped) {
  // The port is the low 16 bits of the 32-bit value. "70000" gives 70000 − 65536 = 4464. "-1"
  // gives 4294967295, whose low bits are 65535. "-65535" gives 2^32 − 65535 = 4294901761, whose
  // low bits are 1. An option missing its value ("-p" alone) is reported as unknown. A bare word
  // such as "foo" is ignored without a log line. Option names are case-sensitive, so "-P" is
  // unknown.
  const ParseCase cases[] = {
      {{}, 8080, true, {}},
      {{"-p", "9090", "-p", "9091"},
       9091,
       true,
       {{Level::info, "Command line: WebSocket port set to 9090"},
        {Level::info, "Command line: WebSocket port set to 9091"}}},
      {{"--port", "70000"},
       4464,
       true,
       {{Level::info, "Command line: WebSocket port set to 4464"}}},
      {{"-p", "4294967295"},
       65535,
       true,
       {{Level::info, "Command line: WebSocket port set to 65535"}}},
      {{"-p", "-1"}, 65535, true, {{Level::info, "Command line: WebSocket port set to 65535"}}},
      {{"-p", "-65535"}, 1, true, {{Level::info, "Command line: WebSocket port set to 1"}}},
      {{"-p", " \t+8081"}, 8081, true, {{Level::info, "Command line: WebSocket port set to 8081"}}},
      {{"-p", "80x"}, 80, true, {{Level::info, "Command line: WebSocket port set to 80"}}},
      {{"-p", "0"}, 0, true, {{Level::info, "Command line: WebSocket port set to 0"}}},
      {{"-p", "abc"}, 8080, true, {{Level::err, "Command line: Invalid port value: abc"}}},
      // The value is consumed whatever it is: "-x" is not looked at as an option.
      {{"-p", "-x"}, 8080, true, {{Level::err, "Command line: Invalid port value: -x"}}},
      {{"-p", "4294967296"},
       8080,
       true,
       {{Level::err, "Command line: Invalid port value: 4294967296"}}},
      {{"-p", "99999999999999999999999"},
       8080,
       true,
       {{Level::err, "Command line: Invalid port value: 99999999999999999999999"}}},
      {{"-p", ""}, 8080, true, {{Level::err, "Command line: Invalid port value: "}}},
      {{"-p", "+"}, 8080, true, {{Level::err, "Command line: Invalid port value: +"}}},
      {{"-p", "9000", "-p", "bad"},
       9000,
       true,
       {{Level::info, "Command line: WebSocket port set to 9000"},
        {Level::err, "Command line: Invalid port value: bad"}}},
      {{"-p"}, 8080, true, {{Level::warn, "Command line: Unknown option '-p" + kUnknown}}},
      {{"--port=9090"},
       8080,
       true,
       {{Level::warn, "Command line: Unknown option '--port=9090" + kUnknown}}},
      {{"-e"}, 8080, true, {{Level::warn, "Command line: Unknown option '-e" + kUnknown}}},
      {{"--orv"}, 8080, true, {{Level::warn, "Command line: Unknown option '--orv" + kUnknown}}},
      {{"foo"}, 8080, true, {}},
      {{"-x", "foo"}, 8080, true, {{Level::warn, "Command line: Unknown option '-x" + kUnknown}}},
      {{"-P", "9090"}, 8080, true, {{Level::warn, "Command line: Unknown option '-P" + kUnknown}}},
      {{"-r"},
       8080,
       false,
       {{Level::info, "Command line: Remote mode enabled; UI will not be shown on startup."}}},
      {{"--remote", "-p", "9"},
       9,
       false,
       {{Level::info, "Command line: Remote mode enabled; UI will not be shown on startup."},
        {Level::info, "Command line: WebSocket port set to 9"}}},
      // Logging options and their values were applied before; they are skipped silently.
      {{"-l", "x.log", "--log-level", "debug", "-lc", "-p", "7"},
       7,
       true,
       {{Level::info, "Command line: WebSocket port set to 7"}}},
  };
  // Each row gets a fresh Parser, so no port, flag or log line carries over from an earlier row.
  for (const ParseCase& row : cases) {
    SCOPED_TRACE(Joined(row.args));
    Parser fresh;
    EXPECT_TRUE(fresh.Parse(row.args));
    EXPECT_EQ(fresh.configState_.webServerPort(), row.port);
    EXPECT_EQ(fresh.app_.openBrowser, row.openBrowser);
    // No row passes a usable -e, so every row must leave the mode Interactive.
    EXPECT_EQ(fresh.configState_.operationMode(), Mode::Interactive);
    const std::vector<RecordedLog::Line> lines = fresh.log_.Lines();
    // ASSERT rather than EXPECT, so the loop below never indexes past either vector.
    ASSERT_EQ(lines.size(), row.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].level, row.lines[i].first) << lines[i].text;
      EXPECT_EQ(lines[i].text, row.lines[i].second);
    }
  }
}

TEST_F(CommandLineTest, ExecutablePathSelectsTheModeAndIsStoredEvenWhenRejected) {
  TempDir dir;
  const fs::path executable = dir / "orv";
  // A real executable file is needed, because the path is checked before controller mode is
  // entered.
  orvconfig::testing::WriteFileBytes(executable, "#!/bin/sh\nexit 0\n");
  fs::permissions(executable, fs::perms::owner_all);
  const fs::path missing = dir / "missing";

  // -e and --orv are the same option; the first parse uses the short form and the second the long
  // one.
  EXPECT_TRUE(Parse({"-e", executable.string()}));
  EXPECT_EQ(configState_.operationMode(), Mode::Controller);
  EXPECT_EQ(configState_.orvExecutablePath(), executable.string());
  EXPECT_EQ(app_.controller.GetExecutablePath(), executable.string());
  EXPECT_TRUE(
      log_.Has(Level::info, "Command line: ORV executable path set to " + executable.string()));

  // A later -e overrides the stored path and the mode; the controller keeps its accepted path.
  log_.Clear();
  // The second parse runs on the same fixture state, so it overrides the first parse's result
  // rather than starting fresh.
  EXPECT_TRUE(Parse({"--orv", missing.string()}));
  EXPECT_EQ(configState_.operationMode(), Mode::Interactive);
  EXPECT_EQ(configState_.orvExecutablePath(), missing.string());
  const std::vector<std::string> texts = log_.Texts();
  ASSERT_FALSE(texts.empty());
  // The path is stored and logged first; only then is it checked, which gives the "not found"
  // warning.
  EXPECT_EQ(texts.front(), "Command line: ORV executable path set to " + missing.string());
  EXPECT_TRUE(log_.Has(Level::warn, "ORV executable not found: " + missing.string()));
}

TEST(ParsePortNumber, ReadsLikeAnUnsignedDecimalConversion) {
  // Exactly one sign is allowed, and it must come right before the digits. "--1", "+-1" and "- 1"
  // are empty results. "-4294967296" is empty because the magnitude already exceeds 4294967295
  // before it is negated.
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"8080", 8080u},
      {"  12", 12u},
      {"\n\v\f\r 3", 3u},
      {"+5", 5u},
      {"-0", 0u},
      {"-1", 4294967295u},
      {"007", 7u},
      {"12 34", 12u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"-4294967296", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"x1", std::nullopt},
      {"- 1", std::nullopt},
  };
  // Each case is checked against the whole optional, so nullopt and a value of 0 are told apart.
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(std::string("'") + text + "'");
    EXPECT_EQ(ParsePortNumber(text), expected);
  }
}

// The help and version texts come from the real program, which also shows the exit status.
class CommandLineProgramTest : public ::testing::Test {
 protected:
  orvconfig::testing::CompletedProgram Run(std::vector<std::string> args) {
    // The log file is put first in the temporary directory, so LogText can read what the child
    // logged.
    args.insert(args.begin(), {"--log-file", (dir_ / "orvconfig.log").string()});
    // SDL's dummy video driver needs no display. XDG_CONFIG_HOME points at the temporary
    // directory, so anything the child keeps there stays inside the test.
    return orvconfig::testing::RunProgram(
        ORV_BINARY_PATH, args, {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_CONFIG_HOME", dir_.path()}});
  }
  std::string LogText() { return orvconfig::testing::ReadFileBytes(dir_ / "orvconfig.log"); }

  TempDir dir_;
};

// Built from the same logging texts the program uses, so the check covers the application section
// and the order of the pieces.
std::string ExpectedHelp() {
  return std::string("ORV Config 1.0.3 - Command Line Options\n") +
         "==================================\n"
         "\n"
         "Usage: orvconfig [options]\n"
         "\n"
         "Application Options:\n"
         "  -h, --help             Show this help message\n"
         "  -v, --version          Show version and exit\n"
         "  -r, --remote           Do not show browser on startup\n"
         "  -p, --port PORT        Web server port (default: 8080)\n"
         "  -e, --orv PATH         Path to Velmar Display App executable\n" +
         logging::GetLoggingOptionsText() +
         "\n"
         "Examples:\n"
         "  orvconfig --port 9090\n"
         "  orvconfig -e /path/to/orv --port 8080\n" +
         logging::GetLoggingExamplesText() + "\n";
}

TEST_F(CommandLineProgramTest, HelpAndVersionPrintTheirTextAndExitWithStatusOne) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-v"}, "ORV Config 1.0.3\n"},
      {{"--version"}, "ORV Config 1.0.3\n"},
      {{"-r", "-v"}, "ORV Config 1.0.3\n"},
      {{"-v", "-h"}, "ORV Config 1.0.3\n"},
      {{"-h"}, ExpectedHelp()},
      {{"--help", "-v", "-x"}, ExpectedHelp()},
  };
  // Whichever of help or version comes first wins. "-v -h" prints the version and "--help -v -x"
  // prints the help. Options before it, such as -r, are still applied.
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(Joined(args));
    const orvconfig::testing::CompletedProgram result = Run(args);
    ASSERT_TRUE(result.exit.has_value());
    EXPECT_TRUE(result.exit->exited);
    // Both help and version end the program with status 1, not 0.
    EXPECT_EQ(result.exit->status, 1);
    EXPECT_EQ(result.standardOutput, expected);
    // Arguments after help or version are not looked at.
    EXPECT_EQ(LogText().find("Unknown option"), std::string::npos);
  }
}

TEST_F(CommandLineProgramTest, HelpColumnsAndOptionsAppliedBeforeHelp) {
  // The descriptions of the application options start in column 26.
  const std::string help = HelpText();
  for (const char* option : {"  -h, --help ", "  -e, --orv PATH "}) {
    const std::size_t start = help.find(option);
    ASSERT_NE(start, std::string::npos) << option;
    // The description is the first non-space character after the option text. An offset of 25 from
    // the line start puts it in column 26.
    const std::size_t description = help.find_first_not_of(' ', start + std::string(option).size());
    EXPECT_EQ(description - start, 25u) << option;
  }

  // The bad port comes before -h, so it is parsed and logged before the help ends the run.
  const orvconfig::testing::CompletedProgram result = Run({"-p", "abc", "-h"});
  ASSERT_TRUE(result.exit.has_value());
  EXPECT_EQ(result.exit->status, 1);
  EXPECT_EQ(result.standardOutput, ExpectedHelp());
  EXPECT_NE(LogText().find("[error] Command line: Invalid port value: abc"), std::string::npos);
}

}  // namespace
}  // namespace orvconfig::app
