/*
 * Tests the INI reader through small fixtures. Parse feeds text to parseIniStream with a Recorder
 * that handles the "recent" and "Display" sections, and returns the calls as "section|key|value"
 * strings. Table-driven cases pin the line rules down one edge at a time. Separate tests cover
 * file reading, case-clashing section names, empty handlers, and the recent-files handler's limit.
 */
#include "model/ini_parser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvconfig {
namespace {

// Handlers that record every call as "section|key|value".
class Recorder {
 public:
  // The handlers capture this, so they record into this object's calls_; a copy of the Recorder
  // would still write into the original.
  explicit Recorder(std::vector<std::string> sections) {
    for (const std::string& section : sections) {
      // The section is captured by value, so calls show the registered spelling: "[display]" is
      // logged as "Display|k|v".
      handlers_[section] = [this, section](const std::string& key, const std::string& value) {
        calls_.push_back(section + "|" + key + "|" + value);
      };
    }
  }
  const IniSectionHandlerMap& handlers() const { return handlers_; }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  IniSectionHandlerMap handlers_;
  std::vector<std::string> calls_;
};

// A fresh Recorder per call keeps the cases from seeing each other's calls.
std::vector<std::string> Parse(const std::string& text) {
  Recorder recorder({"recent", "Display"});
  std::istringstream in(text);
  parseIniStream(in, recorder.handlers());
  return recorder.calls();
}

TEST(IniParser, LineRules) {
  using Calls = std::vector<std::string>;
  // Each case names itself, gives the raw text and lists every expected call in order; an empty
  // list means no handler may run.
  const struct {
    const char* name;
    std::string text;
    Calls calls;
  } cases[] = {
      {"plain", "[recent]\nFILE=/a.xml\n", {"recent|FILE|/a.xml"}},
      {"last line without LF", "[recent]\nFILE=/a.xml", {"recent|FILE|/a.xml"}},
      {"CR LF line ends", "[recent]\r\nFILE=/a.xml\r\n\r\n", {"recent|FILE|/a.xml"}},
      {"section in other letter case",
       "[RECENT]\nFILE=/a\n[display]\nk=v\n",
       {"recent|FILE|/a", "Display|k|v"}},
      {"blanks inside and around the brackets", "  [ \trecent  ]  \nFILE=/a\n", {"recent|FILE|/a"}},
      {"text after ] ignored", "[recent] trailing words\nFILE=/a\n", {"recent|FILE|/a"}},
      {"no closing bracket", "[recent\nFILE=/a\n", {"recent|FILE|/a"}},
      {"key keeps its letter case", "[recent]\nfile=/a\n", {"recent|file|/a"}},
      {"blanks around = and after the value",
       "[recent]\n\tFILE  =  /my path/a.xml \t\r\n",
       {"recent|FILE|/my path/a.xml"}},
      {"empty value", "[recent]\nFILE=\nFILE =   \n", {"recent|FILE|", "recent|FILE|"}},
      {"empty key", "[recent]\n=value\n", {"recent||value"}},
      {"= inside the value", "[recent]\nFILE=/a=b==c\n", {"recent|FILE|/a=b==c"}},
      {"line without =", "[recent]\nFILE /a\nFILE=/b\n", {"recent|FILE|/b"}},
      {"lines before any section", "FILE=/early\n[recent]\nFILE=/a\n", {"recent|FILE|/a"}},
      {"unknown section",
       "[recent]\nFILE=/a\n[other]\nFILE=/b\n[recent]\nFILE=/c\n",
       {"recent|FILE|/a", "recent|FILE|/c"}},
      {"empty section name", "[]\nFILE=/a\n", {}},
      {"comment lines",
       "# note\n[recent]\n; FILE=/hidden\n  # FILE=/hidden\nFILE=/a\n",
       {"recent|FILE|/a"}},
      {"no inline comments",
       "[recent]\nFILE=/a ; not a comment # either\n",
       {"recent|FILE|/a ; not a comment # either"}},
      {"comment-like header is a comment", ";[recent]\nFILE=/a\n", {}},
      {"blank and whitespace lines", "\n \t \n[recent]\n\n   \nFILE=/a\n", {"recent|FILE|/a"}},
      {"UTF-8 bytes pass through",
       "[recent]\nFILE=/home/j\xc3\xbcrgen/\xe2\x82\xac.xml\n",
       {"recent|FILE|/home/j\xc3\xbcrgen/\xe2\x82\xac.xml"}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    // The case name shows up in any failure message from the comparison below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.text), c.calls);
  }
}

// std::map orders "ABC" before "abc" because upper-case ASCII codes are lower, and the search
// returns the first match.
TEST(IniParser, SectionNamesDifferingOnlyInCaseGoToTheFirstInMapOrder) {
  Recorder recorder({"ABC", "abc"});
  std::istringstream in("[aBc]\nk=v\n");
  parseIniStream(in, recorder.handlers());
  EXPECT_EQ(recorder.calls(), std::vector<std::string>{"ABC|k|v"});
}

// Without the parser's emptiness check, the empty std::function would throw on the first key line.
TEST(IniParser, EmptyHandlerIsTreatedAsNoHandler) {
  const IniSectionHandlerMap handlers = {{"recent", IniKeyValueHandler()}};
  std::istringstream in("[recent]\nFILE=/a\n");
  EXPECT_NO_THROW(parseIniStream(in, handlers));
}

TEST(IniParser, FileIsReadAndAMissingFileIsEmpty) {
  orvconfig::testing::TempDir temp;
  orvconfig::testing::WriteFileBytes(temp / "prefs.ini", "[recent]\nFILE=/a\nFILE=/b\n");

  Recorder present({"recent"});
  parseIniFile(temp / "prefs.ini", present.handlers());
  EXPECT_EQ(present.calls(), (std::vector<std::string>{"recent|FILE|/a", "recent|FILE|/b"}));

  // "." names the temp directory itself; like a missing file, it must produce no calls.
  for (const char* name : {"missing.ini", "."}) {
    SCOPED_TRACE(name);
    Recorder absent({"recent"});
    parseIniFile(temp / name, absent.handlers());
    EXPECT_TRUE(absent.calls().empty());
  }
}

TEST(RecentFilesParser, KeepsFileEntriesUpToTheLimit) {
  using Files = std::vector<std::string>;
  // max is the limit passed to makeRecentFilesParser; files is what out must hold afterwards.
  const struct {
    const char* name;
    std::string text;
    std::size_t max;
    Files files;
  } cases[] = {
      {"in file order", "[recent]\nFILE=/b\nFILE=/a\n", 10, {"/b", "/a"}},
      {"key in any letter case", "[recent]\nfile=/a\nFile=/b\n", 10, {"/a", "/b"}},
      {"other keys dropped", "[recent]\nFILES=/a\nFIL=/b\nPATH=/c\nFILE=/d\n", 10, {"/d"}},
      {"empty values dropped", "[recent]\nFILE=\nFILE=  \nFILE=/a\n", 10, {"/a"}},
      {"duplicates kept", "[recent]\nFILE=/a\nFILE=/a\n", 10, {"/a", "/a"}},
      {"stops at the limit", "[recent]\nFILE=/1\nFILE=/2\nFILE=/3\n", 2, {"/1", "/2"}},
      {"limit zero", "[recent]\nFILE=/1\n", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Files out;
    // out is declared before handlers in the same scope, so it outlives the handler that refers to
    // it.
    const IniSectionHandlerMap handlers = {{"recent", makeRecentFilesParser(out, c.max)}};
    std::istringstream in(c.text);
    parseIniStream(in, handlers);
    EXPECT_EQ(out, c.files);
  }
}

// The limit counts the entries already present: out starts with one and max is 2, so "/new" fits
// and "/over-limit" is dropped.
TEST(RecentFilesParser, AppendsToWhatTheVectorAlreadyHolds) {
  std::vector<std::string> out = {"/kept"};
  const IniKeyValueHandler handler = makeRecentFilesParser(out, 2);
  handler("FILE", "/new");
  handler("FILE", "/over-limit");
  EXPECT_EQ(out, (std::vector<std::string>{"/kept", "/new"}));
}

}  // namespace
}  // namespace orvconfig
