/*
 * Exercises the file-level actions on the CommandTest fixture. Each test seeds the shared state
 * (windows, selection, dirty flag, path, mode), clears the recorded events and runs one Run*
 * function. It then checks the document, the recent-file list, the ordered events (notifications,
 * replies, connection changes, quit broadcasts, session closes) and the exact log lines captured
 * by CommandLog. Files are written under the fixture's directory dir_, so loads and saves touch
 * the real file system, including a missing directory and a directory given as a file. The pure
 * helpers for value text, port parsing and the quit message are checked with plain table tests.
 */
#include "server/file_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json/parse.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/orv_config.h"
#include "server/editing_commands.h"
#include "support/command_fixture.h"

namespace orvconfig {
namespace {

namespace fs = std::filesystem;
using testing::CommandLog;
using testing::CommandTest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LogLine;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using Kind = CommandTest::Event::Kind;

// The recorded events store their payload as an int, so the enum values are cast once here for
// comparison with events_[i].value.
constexpr int kStructure = static_cast<int>(ORVConfigState::StateChangeOrigin::Structure);
constexpr int kRemoteEdit = static_cast<int>(ORVConfigState::StateChangeOrigin::RemoteEdit);
constexpr int kConfigSaved =
    static_cast<int>(ORVConfigState::WebSocketConnectionEvent::ConfigSaved);

// The document of SetWindows({5}) as the file holds it.
constexpr const char* kOneSdWindowFile =
    "<screen>\n  <index>5</index>\n  <left>0</left>\n  <top>0</top>\n  "
    "<width>100</width>\n"
    "  <height>80</height>\n  <border>2</border>\n  <borderless/>\n</screen>\n";

// The helpers below take the state's lock themselves, so they must not be called while a test
// already holds it.
class FileCommandTest : public CommandTest {
 protected:
  void SetPath(const std::string& path) {
    std::unique_lock lock(state_.mutex());
    state_.setConfigPath(path);
  }
  void SetMode(ORVConfigState::OperationMode mode) {
    std::unique_lock lock(state_.mutex());
    state_.setOperationMode(mode);
  }
  // A copy made under a shared hold, so the assertions read a consistent snapshot instead of the
  // live document.
  ORVConfig Document() const {
    std::shared_lock lock(state_.mutex());
    return state_.config();
  }
  // A window with no type is reported as -1, so untyped windows still show up in the compared
  // list.
  std::vector<int> WindowTypes() const {
    std::vector<int> types;
    for (const WindowSpec& window : Windows()) {
      types.push_back(window.screenType() != nullptr ? window.screenType()->index() : -1);
    }
    return types;
  }
  // A successful save produces exactly two events: the RemoteEdit notification, then ConfigSaved
  // with the session count.
  void ExpectSavedNotifications() const {
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].value, kRemoteEdit);
    EXPECT_EQ(events_[1].value, kConfigSaved);
    EXPECT_EQ(events_[1].count, 2u);  // the fixture's number of open sessions
  }
};

// --- new, load, openRecent, newFromTemplate ---

TEST_F(FileCommandTest, NewClearsTheWindowsAndKeepsThePath) {
  // Run once with two windows and once with none, so clearing an empty list is also checked to
  // notify and set dirty.
  for (const std::vector<int>& windows : {std::vector<int>{0, 2}, std::vector<int>{}}) {
    SCOPED_TRACE(windows.size());
    SetWindows(windows, windows.empty() ? -1 : 1, /*dirty=*/false);
    SetPath("/cockpit/left.xml");
    // Cleared after the setup so that only the events of the action itself are compared.
    events_.clear();
    CommandLog log;

    RunNewAction(Context());

    EXPECT_THAT(Windows(), IsEmpty());
    EXPECT_EQ(Selected(), -1);
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(Path(), "/cockpit/left.xml");
    // The notification comes before the "types" reply, matching the order in RunNewAction.
    EXPECT_THAT(EventKinds(), ElementsAre(Kind::Notify, Kind::Reply));
    EXPECT_EQ(Notifications(), std::vector<int>{kStructure});
    EXPECT_EQ(boost::json::parse(Replies()[0]).at("type").as_string(), "types");
    EXPECT_THAT(log.Lines(),
                ElementsAre(LogLine{spdlog::level::info,
                                    "Action requested: new \u2014 cleared all windows"}));
  }
}

TEST_F(FileCommandTest, LoadReplacesTheDocumentAndRemembersTheFile) {
  const std::string path = (dir_ / "dual.xml").string();
  // The file sets position tuning and port 7000 and holds one window of entry 3 at left -5, so the
  // load is seen to replace the options as well as the windows.
  WriteFileBytes(path,
                 "<position_tuning/>\n<network><port>7000</port></network>\n"
                 "<screen><index>3</index><left>-5</left></screen>\n");
  struct Row {
    int selectedBefore, selectedAfter;
  };
  // The selection is kept while it names a window of the new document.
  for (const Row row : {Row{0, 0}, Row{2, -1}, Row{-1, -1}}) {
    SCOPED_TRACE(row.selectedBefore);
    SetWindows({0, 2, 4}, row.selectedBefore, /*dirty=*/true);
    SetPath("/old.xml");
    events_.clear();
    CommandLog log;

    RunLoadAction(Context(), path);

    const ORVConfig document = Document();
    EXPECT_TRUE(document.positionTuning());
    EXPECT_FALSE(document.noStartupTexts());
    EXPECT_EQ(document.udpPort(), 7000);
    EXPECT_EQ(WindowTypes(), std::vector<int>{3});
    EXPECT_EQ(Windows()[0].x(), -5);
    EXPECT_EQ(Path(), path);
    EXPECT_FALSE(Dirty());
    EXPECT_EQ(Selected(), row.selectedAfter);
    // Exactly one recent file, since the preferences start empty and each row loads the same path.
    EXPECT_EQ(preferences_.getRecentFiles(), std::vector<std::string>{path});
    EXPECT_THAT(EventKinds(), ElementsAre(Kind::Notify, Kind::Reply));
    EXPECT_EQ(Notifications(), std::vector<int>{kStructure});
    // The "types" reply already lists the file among the recent ones.
    EXPECT_THAT(Replies()[0], ::testing::HasSubstr(R"("recentFiles":[{"path":")" + path +
                                                   R"(","exists":true}])"));
    EXPECT_THAT(log.Lines(), ElementsAre(LogLine{spdlog::level::info,
                                                 "Action requested: load succeeded for " + path}));
  }
}

TEST_F(FileCommandTest, RefusedOrFailedLoadChangesNothing) {
  // missing.xml is never created, so its row exercises a read of a nonexistent file.
  const std::string missing = (dir_ / "missing.xml").string();
  // The screen element is never closed, so parsing must fail.
  WriteFileBytes(dir_ / "broken.xml", "<screen><index>1</index>\n");
  struct Row {
    std::string path;
    LogLine line;
  };
  // Blank paths are refused with a warning before any read; the missing file, the broken file and
  // the directory fail in the loader with an error.
  const Row rows[] = {
      {"", {spdlog::level::warn, "Action requested: load with empty path"}},
      {" \t\r\n", {spdlog::level::warn, "Action requested: load with empty path"}},
      {missing, {spdlog::level::err, "Action requested: load failed for " + missing}},
      {(dir_ / "broken.xml").string(),
       {spdlog::level::err, "Action requested: load failed for " + (dir_ / "broken.xml").string()}},
      {dir_.path().string(),
       {spdlog::level::err, "Action requested: load failed for " + dir_.path().string()}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    SetWindows({0, 2}, 1, /*dirty=*/true);
    SetPath("/old.xml");
    events_.clear();
    CommandLog log;

    RunLoadAction(Context(), row.path);

    // Every row must leave windows, path, dirty flag, selection and recent files as they were, and
    // record no event.
    EXPECT_EQ(WindowTypes(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Path(), "/old.xml");
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(Selected(), 1);
    EXPECT_THAT(preferences_.getRecentFiles(), IsEmpty());
    EXPECT_THAT(events_, IsEmpty());
    // Contains rather than ElementsAre: only the row's own line must appear, and other lines may
    // also be logged.
    EXPECT_THAT(log.Lines(), Contains(row.line));
  }
}

TEST_F(FileCommandTest, PathsAreUsedWithoutTrimming) {
  WriteFileBytes(dir_ / " lead.xml", "<screen><index>4</index></screen>\n");
  const fs::path previous = fs::current_path();
  // The working directory is switched so that the relative name " lead.xml", leading blank
  // included, resolves inside dir_; it is restored right after the load.
  fs::current_path(dir_.path());
  RunLoadAction(Context(), " lead.xml");
  fs::current_path(previous);

  EXPECT_EQ(WindowTypes(), std::vector<int>{4});
  // The stored path and the recent entry keep the leading blank exactly as given.
  EXPECT_EQ(Path(), " lead.xml");
  EXPECT_EQ(preferences_.getRecentFiles(), std::vector<std::string>{" lead.xml"});
}

TEST_F(FileCommandTest, OpenRecentLogsThenLoads) {
  const std::string path = (dir_ / "recent.xml").string();
  WriteFileBytes(path, "<screen><index>2</index></screen>\n");
  CommandLog log;

  RunOpenRecentAction(Context(), path);

  EXPECT_EQ(WindowTypes(), std::vector<int>{2});
  // The openRecent line comes first, then the load's own success line, since RunOpenRecentAction
  // logs before delegating.
  EXPECT_THAT(
      log.Lines(),
      ElementsAre(LogLine{spdlog::level::info, "Action requested: openRecent " + path},
                  LogLine{spdlog::level::info, "Action requested: load succeeded for " + path}));
}

TEST_F(FileCommandTest, NewFromTemplateGivesAnUnsavedDocument) {
  struct Row {
    const char* name;
    std::vector<int> types;
  };
  // minimal.xml is expected to give one window of entry 0 and demo-dual.xml two windows of entries
  // 0 and 2; both carry port 9099 and suppress start-up texts.
  const Row rows[] = {{"minimal.xml", {0}}, {"demo-dual.xml", {0, 2}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Three windows with selection 2; each template has at most two windows, so the selection must
    // be cleared.
    SetWindows({4, 4, 4}, 2, /*dirty=*/false);
    SetPath("/old.xml");
    events_.clear();
    CommandLog log;

    RunNewFromTemplateAction(Context(), row.name);

    EXPECT_EQ(WindowTypes(), row.types);
    EXPECT_EQ(Document().udpPort(), 9099);
    EXPECT_TRUE(Document().noStartupTexts());
    EXPECT_EQ(Path(), "");
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(Selected(), -1);  // window 2 is gone
    // Templates never touch the recent files, unlike loads and saves.
    EXPECT_THAT(preferences_.getRecentFiles(), IsEmpty());
    EXPECT_THAT(EventKinds(), ElementsAre(Kind::Notify, Kind::Reply));
    EXPECT_EQ(Notifications(), std::vector<int>{kStructure});
    EXPECT_THAT(log.Lines(),
                ElementsAre(LogLine{
                    spdlog::level::info,
                    std::string("Action requested: newFromTemplate succeeded for ") + row.name}));
  }
}

TEST_F(FileCommandTest, NewFromTemplateRefusesBlankAndUnknownNames) {
  struct Row {
    const char* name;
    LogLine line;
  };
  // Matching is exact: a capital letter, a leading blank or a relative prefix all miss. The
  // leading-blank name shows up with two spaces in the log line.
  const Row rows[] = {
      {"", {spdlog::level::warn, "Action requested: newFromTemplate with empty template name"}},
      {"  ", {spdlog::level::warn, "Action requested: newFromTemplate with empty template name"}},
      {"Minimal.xml",
       {spdlog::level::err,
        "Action requested: newFromTemplate failed because "
        "template was not found: Minimal.xml"}},
      {" minimal.xml",
       {spdlog::level::err,
        "Action requested: newFromTemplate failed because "
        "template was not found:  minimal.xml"}},
      {"../minimal.xml",
       {spdlog::level::err,
        "Action requested: newFromTemplate failed because "
        "template was not found: ../minimal.xml"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetWindows({4}, 0, /*dirty=*/false);
    SetPath("/old.xml");
    events_.clear();
    CommandLog log;

    RunNewFromTemplateAction(Context(), row.name);

    EXPECT_EQ(WindowTypes(), std::vector<int>{4});
    EXPECT_EQ(Path(), "/old.xml");
    // The dirty flag stays false, showing that a refused template does not mark the document
    // changed.
    EXPECT_FALSE(Dirty());
    EXPECT_THAT(events_, IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre(row.line));
  }
}

// --- save and saveAs ---

TEST_F(FileCommandTest, SaveWritesTheFileClearsDirtyAndReportsConfigSaved) {
  const std::string path = (dir_ / "out.xml").string();
  // The old content is longer than nothing and unrelated, so comparing the bytes afterwards shows
  // the file was replaced completely, not partly overwritten.
  WriteFileBytes(path, "old content that is replaced");
  SetWindows({5}, 0, /*dirty=*/true);
  SetPath(path);
  CommandLog log;

  EXPECT_TRUE(RunSaveAction(Context()));

  // kOneSdWindowFile is the exact text for a single entry-5 window of 100x80 with border 2, so any
  // change in the writer's format fails here.
  EXPECT_EQ(ReadFileBytes(path), kOneSdWindowFile);
  EXPECT_FALSE(Dirty());
  EXPECT_EQ(Path(), path);
  EXPECT_EQ(preferences_.getRecentFiles(), std::vector<std::string>{path});
  ExpectSavedNotifications();
  EXPECT_THAT(log.Lines(), ElementsAre(LogLine{spdlog::level::info,
                                               "Action requested: save succeeded for " + path}));
}

TEST_F(FileCommandTest, SaveWithoutPathOrIntoAMissingDirectoryKeepsTheDocumentDirty) {
  const std::string unwritable = (dir_ / "no-such-dir" / "out.xml").string();
  struct Row {
    std::string path;
    LogLine line;
  };
  // No path fails with a warning before any write; a file in a missing directory fails in the
  // writer with an error.
  const Row rows[] = {
      {"", {spdlog::level::warn, "Action requested: save with no config path set"}},
      {unwritable, {spdlog::level::err, "Action requested: save failed for " + unwritable}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    SetWindows({5}, 0, /*dirty=*/true);
    SetPath(row.path);
    events_.clear();
    CommandLog log;

    EXPECT_FALSE(RunSaveAction(Context()));

    EXPECT_TRUE(Dirty());
    EXPECT_EQ(Path(), row.path);
    EXPECT_THAT(preferences_.getRecentFiles(), IsEmpty());
    // No events at all: without ConfigSaved, listeners see no save.
    EXPECT_THAT(events_, IsEmpty());  // no ConfigSaved, so no restart
    EXPECT_THAT(log.Lines(), ElementsAre(row.line));
    // The failed save must not create the missing directory as a side effect.
    EXPECT_FALSE(fs::exists(dir_ / "no-such-dir"));
  }
}

TEST_F(FileCommandTest, SaveAsWritesTheFileAndMakesItTheDocumentsPath) {
  // The file name contains a blank, which must be written and stored unchanged.
  const std::string path = (dir_ / "saved as.xml").string();
  SetWindows({5}, 0, /*dirty=*/true);
  SetPath("/elsewhere.xml");
  CommandLog log;

  EXPECT_TRUE(RunSaveAsAction(Context(), path));

  EXPECT_EQ(ReadFileBytes(path), kOneSdWindowFile);
  EXPECT_EQ(Path(), path);
  EXPECT_FALSE(Dirty());
  EXPECT_EQ(preferences_.getRecentFiles(), std::vector<std::string>{path});
  ExpectSavedNotifications();
  EXPECT_THAT(log.Lines(), ElementsAre(LogLine{spdlog::level::info,
                                               "Action requested: saveAs succeeded for " + path}));

  // Read back, the file gives the same document.
  ORVConfig reread;
  // The reread checks content, not bytes: type entry 5 and width 100 survive a write and a read.
  ASSERT_TRUE(reread.loadFromXmlFile(path));
  ASSERT_EQ(reread.windowSpecs().size(), 1u);
  EXPECT_EQ(reread.windowSpecs()[0].screenType(), ScreenType::ForIndex(5));
  EXPECT_EQ(reread.windowSpecs()[0].width(), 100);
}

TEST_F(FileCommandTest, RefusedOrFailedSaveAsKeepsPathAndDirtyFlag) {
  const std::string unwritable = (dir_ / "no-such-dir" / "out.xml").string();
  struct Row {
    std::string path;
    LogLine line;
  };
  // Refused paths include a blank and a tab-and-blank string; failures include a missing directory
  // and dir_ itself, which cannot be written as a file.
  const Row rows[] = {
      {"", {spdlog::level::warn, "Action requested: saveAs with empty path"}},
      {"\t ", {spdlog::level::warn, "Action requested: saveAs with empty path"}},
      {unwritable, {spdlog::level::err, "Action requested: saveAs failed for " + unwritable}},
      {dir_.path().string(),
       {spdlog::level::err, "Action requested: saveAs failed for " + dir_.path().string()}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    SetWindows({5}, 0, /*dirty=*/true);
    SetPath("/old.xml");
    events_.clear();
    CommandLog log;

    EXPECT_FALSE(RunSaveAsAction(Context(), row.path));

    EXPECT_EQ(Path(), "/old.xml");
    EXPECT_TRUE(Dirty());
    EXPECT_THAT(preferences_.getRecentFiles(), IsEmpty());
    EXPECT_THAT(events_, IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre(row.line));
  }
}

TEST_F(FileCommandTest, TemplateThenSaveAsThenSaveWritesToTheNewPath) {
  RunNewFromTemplateAction(Context(), "minimal.xml");
  // Right after a template there is no path, so a plain save fails.
  EXPECT_FALSE(RunSaveAction(Context()));  // no path yet

  const std::string path = (dir_ / "mine.xml").string();
  ASSERT_TRUE(RunSaveAsAction(Context(), path));
  // The geometry edit after the save-as marks the document dirty again, so the next save must
  // write the new values (left 1, height 4) to the new path.
  RunGeometryCommand(Context(), Json(R"({"id":0,"left":1,"top":2,"width":3,"height":4})"));
  EXPECT_TRUE(Dirty());
  ASSERT_TRUE(RunSaveAction(Context()));

  EXPECT_FALSE(Dirty());
  ORVConfig reread;
  ASSERT_TRUE(reread.loadFromXmlFile(path));
  EXPECT_EQ(reread.windowSpecs().at(0).x(), 1);
  EXPECT_EQ(reread.windowSpecs().at(0).height(), 4);
}

// Edits that race with saves: right after a save, a clean document must be
// exactly what the file holds. Were the flag cleared after the lock had been
// let go between writing and clearing, an edit made in that gap would be
// reported as saved although the file lacks it.
TEST_F(FileCommandTest, EditsRacingWithSavesAreNeverMarkedSavedWithoutBeingWritten) {
  const std::string path = (dir_ / "race.xml").string();
  SetWindows({0}, 0, /*dirty=*/true);
  SetPath(path);
  concurrent_ = true;
  const CommandContext context = Context();
  CommandLog log;

  std::atomic<bool> stop{false};
  // The editor thread keeps setting window 0's left to a new value (1, 2, 3, ...), so almost every
  // edit differs from what was last written.
  std::thread editor([&] {
    for (int i = 1; !stop.load(); ++i) {
      const std::string message =
          R"({"id":0,"left":)" + std::to_string(i) + R"(,"top":0,"width":100,"height":80})";
      RunGeometryCommand(context, Json(message.c_str()));
    }
  });
  // After each save the test takes a shared hold, which keeps the editor out while it compares.
  // Only a clean document is compared, and its left must equal the one in the file.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(RunSaveAction(context));
    std::shared_lock lock(state_.mutex());
    if (!state_.dirty()) {
      ORVConfig reread;
      ASSERT_TRUE(reread.loadFromXmlFile(path));
      EXPECT_EQ(reread.windowSpecs().at(0).x(), state_.config().windowSpecs().at(0).x());
    }
  }
  // The editor is stopped and joined before the last save, so no edit can land after it and the
  // flag must end clean.
  stop = true;
  editor.join();
  // Without an edit in between, a save leaves the document clean.
  ASSERT_TRUE(RunSaveAction(context));
  EXPECT_FALSE(Dirty());
}

// --- setRuntimeOption ---

TEST(RuntimeOptionValueTextTest, EveryJsonKindAsText) {
  struct Row {
    const char* json;  // the "value" member, or nullptr for none
    const char* text;
  };
  // The largest uint64 passes through unchanged, 1e3 parses as a double and is printed with six
  // decimals, and strings keep their case and blanks.
  const Row rows[] = {
      {"true", "true"},
      {"false", "false"},
      {"9099", "9099"},
      {"-7", "-7"},
      {"18446744073709551615", "18446744073709551615"},
      {"1.5", "1.500000"},
      {"1e3", "1000.000000"},
      {"-0.25", "-0.250000"},
      {R"("TRUE")", "TRUE"},
      {R"(" 12 ")", " 12 "},
      {"null", ""},
      {"[1]", ""},
      {R"({"a":1})", ""},
      {nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json != nullptr ? row.json : "(missing)");
    if (row.json == nullptr) {
      EXPECT_EQ(RuntimeOptionValueText(nullptr), row.text);
    } else {
      const boost::json::value value = boost::json::parse(row.json);
      EXPECT_EQ(RuntimeOptionValueText(&value), row.text);
    }
  }
}

TEST(ParseRuntimePortTest, DecimalPrefixWithinThePortRange) {
  struct Row {
    const char* text;
    std::optional<int> port;
  };
  // "9099.700000", the text a double produces, parses as 9099. "2147483648" fits the parser but is
  // refused by the range check, while the 23-digit row stops accumulating early.
  const Row rows[] = {
      {"9099", 9099},
      {" \t\n9099", 9099},
      {"+80", 80},
      {"0", 0},
      {"-0", 0},
      {"65535", 65535},
      {"12abc", 12},
      {"9099.700000", 9099},
      {"65536", std::nullopt},
      {"-1", std::nullopt},
      {"70000", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {" - 5", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseRuntimePort(row.text), row.port);
  }
}

TEST_F(FileCommandTest, RuntimeOptionsChangeTheDocumentOnlyWhenTheValueDiffers) {
  struct Row {
    const char* option;
    const char* value;  // JSON
    bool changed;
    bool tuning, noTexts;
    int port;
  };
  // Starting from tuning off, start-up texts shown, port 9000.
  const Row rows[] = {
      {"allowPositionTuning", "true", true, true, false, 9000},
      {"allowPositionTuning", R"("true")", true, true, false, 9000},
      {"allowPositionTuning", "1", false, false, false, 9000},
      {"allowPositionTuning", R"("TRUE")", false, false, false, 9000},
      {"allowPositionTuning", "false", false, false, false, 9000},
      {"noStartupTexts", "true", true, false, true, 9000},
      {"noStartupTexts", "null", false, false, false, 9000},
      {"port", "9099", true, false, false, 9099},
      {"port", R"("9099")", true, false, false, 9099},
      {"port", "0", true, false, false, 0},
      {"port", "9000", false, false, false, 9000},
      {"port", R"(" 9000 ")", false, false, false, 9000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.option << " = " << row.value);
    // Each row starts from the same baseline: one clean window, tuning off, start-up texts shown,
    // port 9000.
    SetWindows({0}, 0, /*dirty=*/false);
    {
      std::unique_lock lock(state_.mutex());
      state_.config().setPositionTuning(false);
      state_.config().setNoStartupTexts(false);
      state_.config().setUdpPort(9000);
    }
    events_.clear();
    const boost::json::value value = boost::json::parse(row.value);
    // The value goes through RuntimeOptionValueText just as HandleAction does, so the rows check
    // the whole path from JSON to document.
    const std::string text = RuntimeOptionValueText(&value);
    CommandLog log;

    RunSetRuntimeOptionAction(Context(), row.option, text);

    const ORVConfig document = Document();
    EXPECT_EQ(document.positionTuning(), row.tuning);
    EXPECT_EQ(document.noStartupTexts(), row.noTexts);
    EXPECT_EQ(document.udpPort(), row.port);
    EXPECT_EQ(Dirty(), row.changed);
    EXPECT_EQ(Notifications(), row.changed ? std::vector<int>{kRemoteEdit} : std::vector<int>{});
    EXPECT_THAT(log.Lines(),
                ElementsAre(LogLine{spdlog::level::info,
                                    std::string("Action requested: setRuntimeOption ") +
                                        row.option + " = " + text}));
  }
}

TEST_F(FileCommandTest, RuntimeOptionRefusals) {
  struct Row {
    const char* option;
    const char* valueText;
    LogLine warning;
  };
  // "4294967296" goes past the 32-bit cap and is refused; option names are case-sensitive, so
  // "Port" and "" are unknown.
  const Row rows[] = {
      {"port", "-1", {spdlog::level::warn, "Invalid runtime port value: -1"}},
      {"port", "70000", {spdlog::level::warn, "Invalid runtime port value: 70000"}},
      {"port", "abc", {spdlog::level::warn, "Invalid runtime port value: abc"}},
      {"port", "", {spdlog::level::warn, "Invalid runtime port value: "}},
      {"port", "4294967296", {spdlog::level::warn, "Invalid runtime port value: 4294967296"}},
      {"Port", "9099", {spdlog::level::warn, "Unknown runtime option requested: Port"}},
      {"", "true", {spdlog::level::warn, "Unknown runtime option requested: "}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.option << " = " << row.valueText);
    SetWindows({0}, 0, /*dirty=*/false);
    {
      std::unique_lock lock(state_.mutex());
      state_.config().setUdpPort(9000);
    }
    events_.clear();
    CommandLog log;

    RunSetRuntimeOptionAction(Context(), row.option, row.valueText);

    EXPECT_EQ(Document().udpPort(), 9000);
    EXPECT_FALSE(Dirty());
    EXPECT_THAT(events_, IsEmpty());
    // Every refusal logs the request first and then one warning, and leaves the port, dirty flag
    // and events unchanged.
    EXPECT_THAT(log.Lines(),
                ElementsAre(LogLine{spdlog::level::info,
                                    std::string("Action requested: setRuntimeOption ") +
                                        row.option + " = " + row.valueText},
                            row.warning));
  }
}

// --- quitting ---

TEST_F(FileCommandTest, QuitNowEndsTheProgramInInteractiveMode) {
  CommandLog log;
  // The fixture's default mode is not Controller, so the program itself is asked to quit.
  RunQuitNowAction(Context());

  ASSERT_THAT(EventKinds(), ElementsAre(Kind::QuitBroadcast));
  EXPECT_EQ(events_[0].value, 0);  // no reconnect offered: the program ends
  EXPECT_TRUE(state_.quitRequested());
  EXPECT_THAT(log.Lines(),
              ElementsAre(LogLine{spdlog::level::info,
                                  "Action requested: quitNow (controller mode: false)"}));
}

TEST_F(FileCommandTest, QuitNowOnlyClosesTheSessionsInControllerMode) {
  SetMode(ORVConfigState::OperationMode::Controller);
  CommandLog log;
  RunQuitNowAction(Context());

  // In controller mode the quit broadcast comes first, then every session is closed, and no
  // program quit is requested.
  ASSERT_THAT(EventKinds(), ElementsAre(Kind::QuitBroadcast, Kind::CloseAll));
  EXPECT_EQ(events_[0].value, 1);  // the page may reconnect
  EXPECT_FALSE(state_.quitRequested());
  EXPECT_THAT(log.Lines(),
              ElementsAre(LogLine{spdlog::level::info,
                                  "Action requested: quitNow in controller mode - closing all "
                                  "WebSocket connections"},
                          LogLine{spdlog::level::info,
                                  "Action requested: quitNow (controller mode: true)"}));
}

TEST_F(FileCommandTest, QuitSaveSavesThenQuits) {
  const std::string path = (dir_ / "quit.xml").string();
  SetWindows({5}, 0, /*dirty=*/true);
  SetPath(path);
  CommandLog log;

  RunQuitSaveAction(Context());

  EXPECT_EQ(ReadFileBytes(path), kOneSdWindowFile);
  EXPECT_FALSE(Dirty());
  // The save's two events are followed by the quit broadcast, showing that the save completes
  // before quitting starts.
  EXPECT_THAT(EventKinds(), ElementsAre(Kind::Notify, Kind::ConnectionChange, Kind::QuitBroadcast));
  EXPECT_TRUE(state_.quitRequested());
  EXPECT_EQ(log.Lines().back(), (LogLine{spdlog::level::info, "Action requested: quitSave"}));
}

TEST_F(FileCommandTest, QuitSaveAsSavesUnderTheNewPathThenQuits) {
  const std::string path = (dir_ / "quit-as.xml").string();
  SetWindows({5}, 0, /*dirty=*/true);
  // No path is set, so success shows that quitSaveAs uses the path it was given and stores it as
  // the document's path.
  CommandLog log;

  RunQuitSaveAsAction(Context(), path);

  EXPECT_EQ(ReadFileBytes(path), kOneSdWindowFile);
  EXPECT_EQ(Path(), path);
  EXPECT_TRUE(state_.quitRequested());
  EXPECT_EQ(log.Lines().back(),
            (LogLine{spdlog::level::info, "Action requested: quitSaveAs " + path}));
}

// A save that fails must not end the program: the unsaved changes would be
// lost.
TEST_F(FileCommandTest, QuitWithAFailedSaveKeepsRunning) {
  const std::string unwritable = (dir_ / "no-such-dir" / "out.xml").string();
  struct Row {
    const char* name;
    bool saveAs;
    std::string path;
    LogLine last;
  };
  const Row rows[] = {
      {"quitSave without path",
       false,
       "",
       {spdlog::level::warn, "Action requested: quitSave cancelled because the save failed"}},
      {"quitSave into a missing directory",
       false,
       unwritable,
       {spdlog::level::warn, "Action requested: quitSave cancelled because the save failed"}},
      {"quitSaveAs into a missing directory",
       true,
       unwritable,
       {spdlog::level::warn,
        "Action requested: quitSaveAs " + unwritable + " cancelled because the save failed"}},
      {"quitSaveAs with a blank path",
       true,
       " ",
       {spdlog::level::warn, "Action requested: quitSaveAs   cancelled because the save failed"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetWindows({5}, 0, /*dirty=*/true);
    // saveAs rows start with no document path, so only the path they pass matters; quitSave rows
    // take the row's path as the document's.
    SetPath(row.saveAs ? "" : row.path);
    events_.clear();
    CommandLog log;

    if (row.saveAs) {
      RunQuitSaveAsAction(Context(), row.path);
    } else {
      RunQuitSaveAction(Context());
    }

    EXPECT_TRUE(Dirty());
    EXPECT_THAT(events_, IsEmpty());
    EXPECT_FALSE(state_.quitRequested());
    // Two lines: the save's own warning or error, then the cancellation. The blank-path row shows
    // three spaces in the log text, one of them the path itself.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[1], row.last);
  }
}

TEST(QuitMessageTest, CarriesTheReconnectFlag) {
  // Compared as exact text, so the member order and the boolean spelling are fixed.
  EXPECT_EQ(BuildQuitMessage(true), R"({"type":"quit","showReconnect":true})");
  EXPECT_EQ(BuildQuitMessage(false), R"({"type":"quit","showReconnect":false})");
}

}  // namespace
}  // namespace orvconfig
