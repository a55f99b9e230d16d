/*
 * Tests Preferences against a fresh temporary directory in each test. The tests cover list order
 * and deduplication, the exact bytes written, and the entry limit on load and on change. They also
 * cover which operations leave the file untouched, persistence across instances, failures injected
 * through atomic-file hooks, concurrent use, and where DefaultConfigDir points under different
 * environment settings. Most tests compare the file text byte for byte, so any change to the saved
 * format must update them.
 */
#include "model/preferences.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file_test_hooks.h"
#include "support/temp_dir.h"

namespace orvconfig {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;
using orvconfig::testing::ReadFileBytes;
using orvconfig::testing::WriteFileBytes;

class PreferencesTest : public ::testing::Test {
 protected:
  // Clears injected hooks even when a test fails midway, so a failing rename cannot leak into
  // later tests.
  void TearDown() override { platform::testing::SetAtomicFileHooks({}); }

  std::string FileText() const { return ReadFileBytes(path_); }
  // Lists directory entries by file name; used to show that no temporary file from an atomic write
  // is left behind.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  orvconfig::testing::TempDir temp_;
  // Not created yet: the first save creates it.
  const fs::path dir_ = temp_.path() / "config" / "orvconfig";
  const fs::path path_ = dir_ / "orv_config.ini";
};

TEST_F(PreferencesTest, StartsEmptyWithoutAFileAndWritesNothing) {
  Preferences prefs(dir_);
  EXPECT_EQ(prefs.GetConfigDir(), dir_);
  EXPECT_EQ(prefs.GetPreferencesPath(), path_);
  EXPECT_TRUE(prefs.getRecentFiles().empty());
  // Checks the parent of dir_, so any directory creation at construction would fail the test.
  EXPECT_FALSE(fs::exists(temp_.path() / "config"));
}

TEST_F(PreferencesTest, NewestFirstAndAnExistingEntryMovesToTheFront) {
  Preferences prefs(dir_);
  for (const char* path : {"/a.xml", "/b.xml", "/c.xml", "/d.xml"}) prefs.putRecentFile(path);
  EXPECT_EQ(prefs.getRecentFiles(), (Files{"/d.xml", "/c.xml", "/b.xml", "/a.xml"}));

  prefs.putRecentFile("/b.xml");  // third in the list
  EXPECT_EQ(prefs.getRecentFiles(), (Files{"/b.xml", "/d.xml", "/c.xml", "/a.xml"}));

  // Byte comparison: another letter case is another entry.
  prefs.putRecentFile("/B.xml");
  // Five entries fit under the default limit of 10, so nothing is dropped here.
  EXPECT_EQ(prefs.getRecentFiles(), (Files{"/B.xml", "/b.xml", "/d.xml", "/c.xml", "/a.xml"}));
}

TEST_F(PreferencesTest, FileHasTheExactTextForm) {
  Preferences prefs(dir_);
  prefs.putRecentFile("/home/pilot/cockpit.xml");
  prefs.putRecentFile("/mnt/sim/My Files/j\xc3\xbcrgen;#=1.xml");
  EXPECT_EQ(FileText(),
            "[recent]\n"
            "FILE=/mnt/sim/My Files/j\xc3\xbcrgen;#=1.xml\n"
            "FILE=/home/pilot/cockpit.xml\n"
            "\n");
  // Only the target file remains, so the atomic write left no temporary file.
  EXPECT_EQ(Names(), std::set<std::string>{"orv_config.ini"});

  // An empty list is an empty file.
  prefs.setMaxRecentFiles(0);
  EXPECT_TRUE(prefs.getRecentFiles().empty());
  ASSERT_TRUE(fs::exists(path_));
  EXPECT_EQ(FileText(), "");
}

TEST_F(PreferencesTest, LimitDropsTheOldest) {
  Preferences prefs(dir_);
  prefs.setMaxRecentFiles(5);
  for (const char* path : {"/1", "/2", "/3", "/4", "/5"}) prefs.putRecentFile(path);
  prefs.putRecentFile("/6");
  // With limit 5, the sixth put drops /1, the oldest, from both the list and the file.
  EXPECT_EQ(prefs.getRecentFiles(), (Files{"/6", "/5", "/4", "/3", "/2"}));
  EXPECT_EQ(FileText(), "[recent]\nFILE=/6\nFILE=/5\nFILE=/4\nFILE=/3\nFILE=/2\n\n");
}

TEST_F(PreferencesTest, LoadsAtMostTheDefaultTenEntries) {
  std::string text = "[recent]\n";
  // Twelve entries; the loaded list keeps the first ten, /cfg1 to /cfg10, in file order.
  for (int i = 1; i <= 12; ++i) text += "FILE=/cfg" + std::to_string(i) + ".xml\n";
  fs::create_directories(dir_);
  WriteFileBytes(path_, text);

  Preferences prefs(dir_);
  Files expected;
  for (int i = 1; i <= 10; ++i) expected.push_back("/cfg" + std::to_string(i) + ".xml");
  EXPECT_EQ(prefs.getRecentFiles(), expected);
  EXPECT_EQ(FileText(), text) << "loading never rewrites the file";
}

TEST_F(PreferencesTest, HandEditedDuplicatesAreKeptUntilThatPathIsPut) {
  fs::create_directories(dir_);
  // Hand-edited input: another section case, CR LF line ends and spaces around key and value are
  // all accepted, and the duplicate /a is loaded as is.
  WriteFileBytes(path_, "[Recent]\r\n file = /a \r\nFILE=/b\r\nFILE=/a\r\n");
  Preferences prefs(dir_);
  EXPECT_EQ(prefs.getRecentFiles(), (Files{"/a", "/b", "/a"}));

  prefs.putRecentFile("/a");
  EXPECT_EQ(prefs.getRecentFiles(), (Files{"/a", "/b"}));
  // The rewrite uses the form a save produces: lowercase section, FILE= lines, LF line ends and a
  // trailing empty line.
  EXPECT_EQ(FileText(), "[recent]\nFILE=/a\nFILE=/b\n\n");
}

TEST_F(PreferencesTest, EmptyPathChangesNothingAndWritesNothing) {
  fs::create_directories(dir_);
  // Not in the form a save would write, so any rewrite would show.
  const std::string handWritten = "[recent]\nFILE = /a\n";
  WriteFileBytes(path_, handWritten);
  Preferences prefs(dir_);

  prefs.putRecentFile("");
  EXPECT_EQ(prefs.getRecentFiles(), Files{"/a"});
  EXPECT_EQ(FileText(), handWritten);
}

TEST_F(PreferencesTest, ShorterLimitRewritesLongerLimitLeavesTheFileAlone) {
  fs::create_directories(dir_);
  const std::string handWritten = "[recent]\nFILE=/1\nFILE=/2\nFILE=/3\nFILE=/4\nFILE=/5\n";
  WriteFileBytes(path_, handWritten);
  Preferences prefs(dir_);
  ASSERT_EQ(prefs.getRecentFiles().size(), 5u);

  // 8 is above the 5 loaded entries, so nothing is cut and the hand-written text stays.
  prefs.setMaxRecentFiles(8);
  EXPECT_EQ(prefs.getRecentFiles().size(), 5u);
  EXPECT_EQ(FileText(), handWritten);

  prefs.setMaxRecentFiles(3);
  EXPECT_EQ(prefs.getRecentFiles(), (Files{"/1", "/2", "/3"}));
  EXPECT_EQ(FileText(), "[recent]\nFILE=/1\nFILE=/2\nFILE=/3\n\n");

  // The new limit holds for later additions too.
  prefs.putRecentFile("/6");
  // With limit 3, /6 goes in front and /3 drops off.
  EXPECT_EQ(prefs.getRecentFiles(), (Files{"/6", "/1", "/2"}));
}

TEST_F(PreferencesTest, ListPersistsAcrossInstancesOnTheSameDirectory) {
  {
    Preferences first(dir_);
    first.putRecentFile("/one.xml");
    first.putRecentFile("/two.xml");
    // Re-putting /one.xml moves it ahead of /two.xml; the block ends first's lifetime before
    // second reads the file.
    first.putRecentFile("/one.xml");
  }
  Preferences second(dir_);
  EXPECT_EQ(second.getRecentFiles(), (Files{"/one.xml", "/two.xml"}));

  // LoadPreferences replaces the list with what is on disk now.
  Preferences third(dir_);
  third.putRecentFile("/three.xml");
  // second still holds the list from its construction until this reload picks up third's save.
  second.LoadPreferences();
  EXPECT_EQ(second.getRecentFiles(), (Files{"/three.xml", "/one.xml", "/two.xml"}));
}

TEST_F(PreferencesTest, ExplicitSaveWritesTheCurrentList) {
  fs::create_directories(dir_);
  WriteFileBytes(path_, "[recent]\nFILE=/a\n");
  Preferences prefs(dir_);
  // Removing the file after loading shows that SavePreferences writes from memory, not from the
  // old file.
  fs::remove(path_);
  prefs.SavePreferences();
  EXPECT_EQ(FileText(), "[recent]\nFILE=/a\n\n");
}

TEST_F(PreferencesTest, FailedSaveKeepsTheOldFileWholeAndTheListInMemory) {
  Preferences prefs(dir_);
  prefs.putRecentFile("/old.xml");
  const std::string before = FileText();

  platform::testing::AtomicFileHooks hooks;
  // The rename step of the atomic write fails with EIO, so the new text never replaces the file.
  hooks.rename = [](const char*, const char*) {
    errno = EIO;
    return -1;
  };
  platform::testing::SetAtomicFileHooks(hooks);
  prefs.putRecentFile("/new.xml");
  platform::testing::SetAtomicFileHooks({});

  EXPECT_EQ(prefs.getRecentFiles(), (Files{"/new.xml", "/old.xml"}));
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(Names(), std::set<std::string>{"orv_config.ini"}) << "no temporary file left";

  // The next save that works writes the whole list.
  prefs.putRecentFile("/third.xml");
  // A working save writes all three entries, including /new.xml, whose own save failed.
  EXPECT_EQ(FileText(), "[recent]\nFILE=/third.xml\nFILE=/new.xml\nFILE=/old.xml\n\n");
}

TEST_F(PreferencesTest, DirectoryThatCannotBeCreatedIsNotAnError) {
  // A regular file where the configuration directory should be.
  fs::create_directories(dir_.parent_path());
  // A regular file at dir_ makes create_directories fail, so SaveLocked returns before writing
  // anything.
  WriteFileBytes(dir_, "not a directory");
  Preferences prefs(dir_);
  prefs.putRecentFile("/a.xml");
  EXPECT_EQ(prefs.getRecentFiles(), Files{"/a.xml"});
  // The file at dir_ keeps its content, while the put still changes the in-memory list.
  EXPECT_EQ(ReadFileBytes(dir_), "not a directory");
}

TEST_F(PreferencesTest, ConcurrentUseKeepsListAndFileConsistent) {
  Preferences prefs(dir_);
  prefs.setMaxRecentFiles(5);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&prefs, t] {
      for (int i = 0; i < 10; ++i) {
        // i % 6 gives each thread six paths, so later puts repeat paths and exercise the
        // move-to-front case; across all threads there are 24 distinct paths.
        prefs.putRecentFile("/t" + std::to_string(t) + "/" + std::to_string(i % 6));
        const Files seen = prefs.getRecentFiles();
        EXPECT_LE(seen.size(), 5u);
        // A set the same size as the snapshot shows there are no duplicate entries, even while
        // other threads write.
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  const Files final = prefs.getRecentFiles();
  // Forty puts over 24 distinct paths are enough to fill the limit of 5.
  EXPECT_EQ(final.size(), 5u);
  // Each put saves while holding the lock, so the last save carries the final list and a fresh
  // instance reads it back.
  EXPECT_EQ(Preferences(dir_).getRecentFiles(), final) << "the file holds the last list";
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  // Records the previous value before changing it; old_ stays empty when the variable was unset,
  // and the destructor then unsets it again.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PreferencesLocation, OrvconfigFolderUnderTheUserConfigDir) {
  orvconfig::testing::TempDir temp;
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", temp.path().string());
    // With XDG_CONFIG_HOME set, the folder sits directly under it.
    EXPECT_EQ(Preferences::DefaultConfigDir(), temp.path() / "orvconfig");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    // With neither variable set, the test expects the folder under the current working directory.
    EXPECT_EQ(Preferences::DefaultConfigDir() / "orv_config.ini",
              fs::current_path() / "orvconfig" / "orv_config.ini");
  }
}

}  // namespace
}  // namespace orvconfig
