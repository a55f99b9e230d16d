/*
 * Tests WriteFileAtomically inside a fresh temporary directory: the bytes written, the permission
 * bits a new or replaced file ends up with, how symbolic links are followed, and that a failed
 * write leaves the old file and no stray entry behind. Failures of single system calls are forced
 * through the test hooks, which replace write, fsync and rename inside the writer. TearDown
 * restores the real calls, so hooks installed by one test never reach the next. Names lists every
 * entry of a directory, so any leftover temporary file shows up as an extra name.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/atomic_file_test_hooks.h"
#include "support/temp_dir.h"

namespace orvconfig::platform {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void TearDown() override { testing::SetAtomicFileHooks({}); }

  static std::string Read(const fs::path& path) { return orvconfig::testing::ReadFileBytes(path); }
  static void Write(const fs::path& path, const std::string& bytes) {
    orvconfig::testing::WriteFileBytes(path, bytes);
  }
  static mode_t Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masking with 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the
    // file-type bits of st_mode.
    return info.st_mode & 07777;
  }
  static std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }

  orvconfig::testing::TempDir temp_;
  // temp_ is declared before dir_, so the directory object exists when dir_ is bound to its path.
  const fs::path& dir_ = temp_.path();
};

TEST_F(AtomicFileTest, CreatesNewFileWithUmaskedDefaultMode) {
  // The umask can only be read by setting it, so it is set to 0 and then restored; with a mask of
  // 022 a new file is expected to get 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const fs::path target = dir_ / "new.xml";
  std::string error;

  ASSERT_TRUE(WriteFileAtomically(target, "<screen/>\n", &error)) << error;

  EXPECT_EQ(Read(target), "<screen/>\n");
  EXPECT_EQ(Mode(target), 0666 & ~mask);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"new.xml"});
}

TEST_F(AtomicFileTest, EmptyContentGivesEmptyFile) {
  const fs::path target = dir_ / "empty.xml";
  Write(target, "old content");
  ASSERT_TRUE(WriteFileAtomically(target, ""));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(AtomicFileTest, ReplacingKeepsPermissionBits) {
  // The read-only 0444 case must also be replaced, and its mode kept.
  for (mode_t mode : {0600, 0640, 0755, 0444}) {
    SCOPED_TRACE(mode);
    const fs::path target = dir_ / "config.xml";
    Write(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);

    ASSERT_TRUE(WriteFileAtomically(target, "new bytes"));

    EXPECT_EQ(Read(target), "new bytes");
    EXPECT_EQ(Mode(target), mode);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"config.xml"});
  }
}

TEST_F(AtomicFileTest, FollowsSymbolicLinks) {
  fs::create_directories(dir_ / "real");
  fs::create_directories(dir_ / "links");
  struct Case {
    const char* name;
    fs::path link;
    fs::path link_target;  // As stored in the link.
    fs::path file;         // The file that must receive the bytes.
  };
  const Case cases[] = {
      {"relative to the link's directory", dir_ / "links" / "rel.xml", "../real/a.xml",
       dir_ / "real" / "a.xml"},
      {"absolute", dir_ / "links" / "abs.xml", dir_ / "real" / "b.xml", dir_ / "real" / "b.xml"},
      {"dangling link creates its target", dir_ / "links" / "dangling.xml", "../real/c.xml",
       dir_ / "real" / "c.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dangling case has no file yet; the write must create the link's target.
    if (c.link.filename() != "dangling.xml") Write(c.file, "old");
    fs::create_symlink(c.link_target, c.link);

    std::string error;
    ASSERT_TRUE(WriteFileAtomically(c.link, "new", &error)) << error;

    EXPECT_TRUE(fs::is_symlink(c.link));
    // The link itself must stay a link with the same stored target, not be replaced by a regular
    // file.
    EXPECT_EQ(fs::read_symlink(c.link), c.link_target);
    EXPECT_EQ(Read(c.file), "new");
  }
  // Exactly the three targets remain, so no temporary file is left in the directory the bytes went
  // to.
  EXPECT_EQ(Names(dir_ / "real"), (std::set<std::string>{"a.xml", "b.xml", "c.xml"}));
}

TEST_F(AtomicFileTest, FollowsChainOfLinksAndKeepsTargetMode) {
  Write(dir_ / "file.xml", "old");
  ASSERT_EQ(::chmod((dir_ / "file.xml").c_str(), 0604), 0);
  fs::create_symlink("file.xml", dir_ / "second");
  fs::create_symlink("second", dir_ / "first");

  ASSERT_TRUE(WriteFileAtomically(dir_ / "first", "new"));

  EXPECT_EQ(Read(dir_ / "file.xml"), "new");
  EXPECT_EQ(Mode(dir_ / "file.xml"), 0604u);
  EXPECT_TRUE(fs::is_symlink(dir_ / "first"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "second"));
}

TEST_F(AtomicFileTest, SymlinkLoopFails) {
  fs::create_symlink("b", dir_ / "a");
  fs::create_symlink("a", dir_ / "b");
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir_ / "a", "x", &error));
  EXPECT_FALSE(error.empty());
  // A loop must fail without creating anything next to the links.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a", "b"}));
}

TEST_F(AtomicFileTest, MissingDirectoryFails) {
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir_ / "missing" / "config.xml", "x", &error));
  // The error text must name the directory that is missing.
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_TRUE(Names(dir_).empty());
}

TEST_F(AtomicFileTest, DirectoryAsTargetFails) {
  fs::create_directories(dir_ / "config.xml");
  // The directory's contents must survive the refused write.
  Write(dir_ / "config.xml" / "inside", "keep");
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir_ / "config.xml", "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(dir_ / "config.xml"));
  EXPECT_EQ(Read(dir_ / "config.xml" / "inside"), "keep");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"config.xml"});
}

// Hooks are plain function pointers; these counters let them vary their answers per call.
int g_write_calls = 0;

long FailWrite(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}
long FailSecondWrite(int fd, const void* data, std::size_t size) {
  // The first call writes at most 4 bytes, a short write; the second fails with ENOSPC, so the
  // failure comes after part of the data has already gone out.
  if (++g_write_calls == 2) return FailWrite(fd, data, size);
  return ::write(fd, data, size < 4 ? size : 4);
}
// Reports no bytes written without any error; the test requires WriteFileAtomically to treat this
// as a failure.
long ZeroWrite(int, const void*, std::size_t) { return 0; }
int FailFsync(int) {
  errno = EIO;
  return -1;
}
int FailRename(const char*, const char*) {
  // EXDEV is the error rename gives across file systems.
  errno = EXDEV;
  return -1;
}

TEST_F(AtomicFileTest, FailedStepLeavesOldFileAndNoTempFile) {
  struct Case {
    const char* name;
    testing::AtomicFileHooks hooks;
  };
  const Case cases[] = {
      {"write fails", {.write = FailWrite}},
      {"write fails after a short write", {.write = FailSecondWrite}},
      {"write accepts nothing", {.write = ZeroWrite}},
      {"fsync fails", {.fsync = FailFsync}},
      {"rename fails", {.rename = FailRename}},
  };
  // The CRLF line ends let the test see that the old bytes come back exactly, byte for byte.
  const std::string old_bytes = "<screen>\r\n<index>0</index>\r\n</screen>\r\n";
  const fs::path target = dir_ / "ORV_config.xml";
  Write(target, old_bytes);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts counting again, so FailSecondWrite fails on its own second call.
    g_write_calls = 0;
    testing::SetAtomicFileHooks(c.hooks);
    std::string error;

    EXPECT_FALSE(WriteFileAtomically(target, "replacement that must not appear", &error));

    testing::SetAtomicFileHooks({});
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(target), old_bytes);
    EXPECT_EQ(Mode(target), 0640u);
    // After every kind of failure only the original name remains, with its old content and mode.
    EXPECT_EQ(Names(dir_), std::set<std::string>{"ORV_config.xml"});
  }
}

TEST_F(AtomicFileTest, ShortWritesAndInterruptsAreRetried) {
  // Alternates an interrupted call with a write of at most three bytes.
  static int calls = 0;
  // The counter is static so the captureless lambda can use it and still convert to a function
  // pointer; it is reset because its initializer runs only once per process, even when tests
  // repeat.
  calls = 0;
  testing::SetAtomicFileHooks({.write = [](int fd, const void* data, std::size_t size) -> long {
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, data, size < 3 ? size : 3);
  }});
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += "<left>" + std::to_string(i) + "</left>\n";
  const fs::path target = dir_ / "long.xml";

  ASSERT_TRUE(WriteFileAtomically(target, bytes));

  EXPECT_EQ(Read(target), bytes);
  // Far more calls than 100 proves that both the EINTR returns and the short writes were retried.
  EXPECT_GT(calls, 100);
}

}  // namespace
}  // namespace orvconfig::platform
