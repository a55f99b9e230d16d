/*
 * Tests how LoadStartupConfig picks its source and what it leaves in the shared state. Each test
 * writes small documents whose window x positions identify them. It seeds the state with a
 * recognisable edited document and then checks the windows, path, dirty flag and exact log lines
 * after the load. Controller mode is entered through a real executable file in its own temporary
 * directory. Preferences live in another temporary directory, so the recent-file list starts
 * empty.
 */
#include "app/startup_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "model/orv_config.h"
#include "model/orv_config_state.h"
#include "model/preferences.h"
#include "model/screentype.h"
#include "process/orv_controller.h"
#include "support/recorded_log.h"
#include "support/temp_dir.h"

namespace orvconfig::app {
namespace {

namespace fs = std::filesystem;
using orvconfig::testing::RecordedLog;
using orvconfig::testing::TempDir;
using orvconfig::testing::WriteFileBytes;
using Level = spdlog::level::level_enum;

// A document file with `windows` windows at distinct x positions, so loads can be told apart.
void WriteDocument(const fs::path& path, int windows, int firstX) {
  // Built and saved through ORVConfig itself, so the file has the same format the loader reads.
  ORVConfig document;
  for (int i = 0; i < windows; ++i) {
    // x runs from firstX upward; firstX 500 with three windows gives 500, 501 and 502.
    document.addWindowSpec(
        WindowSpec(ScreenType::ForIndex(0), firstX + i, 0, 100, 100, 0, std::nullopt, false));
  }
  // A failed save stops the calling test here, before any load is attempted.
  ASSERT_TRUE(document.saveToXmlFile(path.string()));
}

// A shared state of its own, preferences in a temporary directory and a display-program
// directory with an executable in it.
class StartupConfigTest : public ::testing::Test {
 protected:
  // Members are constructed in declaration order, so prefsDir_ already exists when preferences_ is
  // given its path.
  StartupConfigTest() : state_({}, {}), preferences_(prefsDir_.path()) {
    executable_ = orvDir_ / "orv";
    WriteFileBytes(executable_, "#!/bin/sh\nexit 0\n");
    fs::permissions(executable_, fs::perms::owner_all);
  }

  void EnterControllerMode() {
    // Accepting the path puts state_ into controller mode, which LoadStartupConfig reads to pick
    // the controller branch.
    ASSERT_TRUE(controller_.SetExecutablePath(executable_.string(), state_));
  }

  // Puts a recognisable document into the state: an unsaved edit with a path.
  void SeedDocument() {
    std::unique_lock lock(state_.mutex());
    // x 4242 and no screen type match no written document or template, so any replacement is
    // visible.
    state_.config().addWindowSpec(WindowSpec(nullptr, 4242, 0, 10, 10, 0, std::nullopt, false));
    state_.setConfigPath("seeded.xml");
    state_.setDirty(true);
  }

  std::vector<int> WindowXs() {
    // These readers take the shared lock, like other readers of the state, and release it before
    // the next load.
    std::shared_lock lock(state_.mutex());
    std::vector<int> xs;
    for (const WindowSpec& spec : state_.config().windowSpecs()) xs.push_back(spec.x());
    return xs;
  }
  std::string Path() {
    std::shared_lock lock(state_.mutex());
    return state_.configPath();
  }
  bool Dirty() {
    std::shared_lock lock(state_.mutex());
    return state_.dirty();
  }
  std::vector<int> TemplateXs() {
    ORVConfig document;
    // The template is parsed on its own so the test does not hard-code its windows.
    EXPECT_TRUE(document.loadFromXmlData(kTemplateMetadata[0].data, kTemplateMetadata[0].size));
    std::vector<int> xs;
    for (const WindowSpec& spec : document.windowSpecs()) xs.push_back(spec.x());
    return xs;
  }

  TempDir prefsDir_;
  TempDir orvDir_;
  TempDir docsDir_;
  fs::path executable_;
  ORVConfigState state_;
  Preferences preferences_;
  ORVController controller_;
  RecordedLog log_;
};

TEST_F(StartupConfigTest, InteractiveWithoutRecentFilesLoadsTheTemplateAsAnUnsavedDocument) {
  SeedDocument();
  EXPECT_TRUE(LoadStartupConfig(state_, controller_, preferences_));
  EXPECT_EQ(WindowXs(), TemplateXs());
  EXPECT_FALSE(WindowXs().empty());
  EXPECT_EQ(Path(), "");
  EXPECT_TRUE(Dirty());
  // Exactly one log line: with no recent file, no recent-file attempt is made.
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{"Attempting to load template: minimal.xml"});
}

TEST_F(StartupConfigTest, InteractiveLoadsTheMostRecentFile) {
  const fs::path older = docsDir_ / "older.xml";
  const fs::path newest = docsDir_ / "newest.xml";
  WriteDocument(older, 1, 100);
  WriteDocument(newest, 3, 500);
  preferences_.putRecentFile(older.string());
  // The file added last becomes the front of the recent list, which is the one loaded.
  preferences_.putRecentFile(newest.string());
  SeedDocument();

  EXPECT_TRUE(LoadStartupConfig(state_, controller_, preferences_));
  EXPECT_EQ(WindowXs(), (std::vector<int>{500, 501, 502}));
  EXPECT_EQ(Path(), newest.string());
  EXPECT_FALSE(Dirty());
  EXPECT_TRUE(log_.Has(Level::info, "Attempting to load recent file: " + newest.string()));
}

TEST_F(StartupConfigTest, InteractiveFallsBackToTheTemplateWithoutTryingOlderRecentFiles) {
  const fs::path older = docsDir_ / "older.xml";
  const fs::path deleted = docsDir_ / "deleted.xml";
  WriteDocument(older, 1, 100);
  preferences_.putRecentFile(older.string());
  // The deleted file is added last, so it is the front entry; its failure goes straight to the
  // template.
  preferences_.putRecentFile(deleted.string());

  EXPECT_TRUE(LoadStartupConfig(state_, controller_, preferences_));
  EXPECT_EQ(WindowXs(), TemplateXs());
  EXPECT_EQ(Path(), "");
  EXPECT_TRUE(Dirty());
  EXPECT_TRUE(log_.Has(Level::warn, "Failed to load recent file: " + deleted.string()));
  EXPECT_TRUE(log_.Has(Level::info, "Attempting to load template: minimal.xml"));
  // The older, loadable file is never tried.
  EXPECT_FALSE(log_.Has(Level::info, "Attempting to load recent file: " + older.string()));
}

TEST_F(StartupConfigTest, ControllerModeLoadsTheDisplayProgramsFileOnly) {
  EnterControllerMode();
  const fs::path candidate = orvDir_ / "ORV_config.xml";
  WriteDocument(candidate, 2, 700);
  const fs::path recent = docsDir_ / "recent.xml";
  WriteDocument(recent, 1, 100);
  // A loadable recent file exists, yet controller mode must ignore it.
  preferences_.putRecentFile(recent.string());
  SeedDocument();
  // Clears the lines logged while entering controller mode, so the exact-log check below sees only
  // the load.
  log_.Clear();

  EXPECT_TRUE(LoadStartupConfig(state_, controller_, preferences_));
  EXPECT_EQ(WindowXs(), (std::vector<int>{700, 701}));
  EXPECT_EQ(Path(), candidate.string());
  EXPECT_FALSE(Dirty());
  // Only the controller line appears: neither a recent file nor the template is attempted.
  EXPECT_EQ(log_.Texts(),
            std::vector<std::string>{"Controller mode: Loading config from ORV directory: " +
                                     candidate.string()});

  // Shown again later: the file is read afresh and replaces unsaved edits.
  WriteDocument(candidate, 1, 900);
  SeedDocument();
  EXPECT_TRUE(LoadStartupConfig(state_, controller_, preferences_));
  EXPECT_EQ(WindowXs(), std::vector<int>{900});
  EXPECT_FALSE(Dirty());
}

TEST_F(StartupConfigTest, ControllerModeFailuresLeaveTheDocumentAsItWas) {
  EnterControllerMode();
  const fs::path candidate = orvDir_ / "ORV_config.xml";
  struct Case {
    const char* name;
    void (*prepare)(const fs::path&);
    Level level;
    std::string line;
  };
  // Each case leaves a different kind of entry at the candidate path; only a missing entry gives
  // "not found".
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, Level::warn, "ORV config file not found: "},
      {"not XML", [](const fs::path& p) { WriteFileBytes(p, "<screen><index>0</screen"); },
       Level::warn, "Failed to load ORV config file: "},
      // A directory exists, so it is tried, and fails to load.
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, Level::warn,
       "Failed to load ORV config file: "},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Clears what the previous case left, such as the directory, before the next case prepares its
    // entry.
    fs::remove_all(candidate);
    row.prepare(candidate);
    SeedDocument();
    const std::vector<int> before = WindowXs();
    log_.Clear();
    EXPECT_FALSE(LoadStartupConfig(state_, controller_, preferences_));
    EXPECT_EQ(WindowXs(), before);
    EXPECT_EQ(Path(), "seeded.xml");
    EXPECT_TRUE(Dirty());
    EXPECT_TRUE(log_.Has(row.level, row.line + candidate.string()));
    // Controller mode has no template fallback, so a failure leaves the seeded document in place.
    EXPECT_FALSE(log_.Has(Level::info, "Attempting to load template: minimal.xml"));
  }
}

}  // namespace
}  // namespace orvconfig::app
