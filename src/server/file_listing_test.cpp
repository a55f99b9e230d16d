/*
 * Tests BuildFileListMessage against small trees built in a temporary directory, parsing each
 * reply with Boost.JSON. EntriesByName turns the entries array into a map by name so listings
 * compare whatever order the platform returns, while raw-text checks pin the member order and
 * compact form. Cases cover symbolic links, paths that are not directories, an unreadable
 * directory, the parent rules, the empty path and non-ASCII names.
 */
#include "server/file_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace orvconfig {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using ::orvconfig::testing::TempDir;
using ::orvconfig::testing::WriteFileBytes;

// Entries keyed by name, each as {path, directory}, for order-free comparison.
std::map<std::string, std::pair<std::string, bool>> EntriesByName(const json::object& message) {
  std::map<std::string, std::pair<std::string, bool>> entries;
  for (const json::value& entry : message.at("entries").as_array()) {
    const json::object& object = entry.as_object();
    entries[std::string(object.at("name").as_string())] = {
        std::string(object.at("path").as_string()), object.at("directory").as_bool()};
  }
  return entries;
}

class FileListingTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(FileListingTest, ListsEveryEntryWithPathAndDirectoryFlagInMemberOrder) {
  fs::create_directory(dir_ / "sub");
  WriteFileBytes(dir_ / "a.xml", "<screen/>");
  WriteFileBytes(dir_ / "notes.txt", "x");
  // The directory link reports directory true because the flag follows links; the dangling link's
  // target is missing, so that check fails and it is reported as not a directory.
  fs::create_directory_symlink(dir_ / "sub", dir_ / "link-to-sub");
  fs::create_symlink(dir_ / "missing", dir_ / "dangling");

  // The path is passed as given, so cwd must echo it byte for byte and parent must be its
  // parent_path.
  const std::string text = BuildFileListMessage(dir_.path().string());
  const std::string dir = dir_.path().string();
  // Members in order, compact.
  EXPECT_THAT(text, ::testing::StartsWith(R"({"type":"fileList","ok":true,"cwd":")" + dir +
                                          R"(","parent":")" + dir_.path().parent_path().string() +
                                          R"(","entries":[)"));

  // Compared by name because iteration order is up to the platform; the HasSubstr check below
  // covers one entry's exact member order.
  const auto entries = EntriesByName(json::parse(text).as_object());
  // Nothing is filtered or hidden: every kind of entry is listed, "." and ".." never.
  const std::map<std::string, std::pair<std::string, bool>> expected = {
      {"sub", {dir + "/sub", true}},
      {"a.xml", {dir + "/a.xml", false}},
      {"notes.txt", {dir + "/notes.txt", false}},
      {"link-to-sub", {dir + "/link-to-sub", true}},
      {"dangling", {dir + "/dangling", false}},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_THAT(text, ::testing::HasSubstr(R"({"name":"a.xml","path":")" + dir +
                                         R"(/a.xml","directory":false})"));
}

TEST_F(FileListingTest, PathsThatAreNoDirectoryGiveEmptyEntriesButStillAnswerOk) {
  WriteFileBytes(dir_ / "file.xml", "");
  // A regular file, a missing path and a path under a missing parent all fail the is_directory
  // check, yet the reply still says ok and echoes cwd.
  for (const std::string& path : {(dir_ / "file.xml").string(), (dir_ / "missing").string(),
                                  (dir_ / "missing/deeper").string()}) {
    SCOPED_TRACE(path);
    const json::object message = json::parse(BuildFileListMessage(path)).as_object();
    EXPECT_TRUE(message.at("ok").as_bool());
    EXPECT_EQ(message.at("cwd").as_string(), path);
    EXPECT_TRUE(message.at("entries").as_array().empty());
  }
}

TEST_F(FileListingTest, UnreadableDirectoryGivesEmptyEntries) {
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  WriteFileBytes(locked / "inside.xml", "");
  // With no permissions, opening the directory normally fails; if it still opens, the
  // empty-entries expectation cannot hold, so the test is skipped.
  fs::permissions(locked, fs::perms::none);
  std::error_code error;
  if (fs::directory_iterator(locked, error) != fs::directory_iterator()) {
    GTEST_SKIP() << "running with permission to read any directory";
  }
  const json::object message = json::parse(BuildFileListMessage(locked.string())).as_object();
  EXPECT_TRUE(message.at("entries").as_array().empty());
}

TEST(FileListingParentTest, ParentPartOfThePathAsGiven) {
  struct Row {
    std::string path;
    std::string parent;
  };
  // Traced through ParentDirectory: "/tmp/" has an empty filename, so it is first trimmed to
  // "/tmp", whose parent is "/"; for "/" the parent equals the path, and for "relative" it is
  // empty, so both give an empty parent.
  const Row rows[] = {
      {"/", ""},  // its own parent
      {"/tmp", "/"},
      {"/tmp/", "/"},  // a trailing separator names the same directory
      {"/a/b/c", "/a/b"},
      {"relative", ""},  // no parent part
      {"relative/dir", "relative"},
      {"../up", ".."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const json::object message = json::parse(BuildFileListMessage(row.path)).as_object();
    EXPECT_EQ(message.at("cwd").as_string(), row.path);  // not normalised
    EXPECT_EQ(message.at("parent").as_string(), row.parent);
  }
}

TEST_F(FileListingTest, EmptyPathListsTheCurrentDirectory) {
  WriteFileBytes(dir_ / "here.xml", "");
  const fs::path previous = fs::current_path();
  // The process's current directory is changed and restored before any expectation runs, so a
  // failing check cannot leave later tests in the temporary directory.
  fs::current_path(dir_.path());
  const std::string text = BuildFileListMessage("");
  fs::current_path(previous);

  const json::object message = json::parse(text).as_object();
  // current_path reports the directory with symbolic links resolved, so both expectations compare
  // against the canonical form of the temporary directory.
  EXPECT_EQ(message.at("cwd").as_string(), fs::canonical(dir_.path()).string());
  EXPECT_EQ(message.at("parent").as_string(), fs::canonical(dir_.path()).parent_path().string());
  const auto entries = EntriesByName(message);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->first, "here.xml");
}

TEST_F(FileListingTest, Utf8NamesSurviveTheRoundTrip) {
  const std::string name = "K\xC3\xB6ln \xE2\x9C\x88.xml";  // "Köln ✈.xml"
  WriteFileBytes(dir_.path() / PathFromUtf8(name), "");
  const json::object message =
      json::parse(BuildFileListMessage(Utf8FromPath(dir_.path()))).as_object();
  const auto entries = EntriesByName(message);
  ASSERT_EQ(entries.count(name), 1u);
  EXPECT_EQ(entries.at(name).first, dir_.path().string() + "/" + name);
}

}  // namespace
}  // namespace orvconfig
