/*
 * Checks ORVConfig's XML reader, writer and window list. The reader tests load text into a
 * prefilled document and compare a flat text description of the result with a document built from
 * plain structs. A load that leaves earlier values behind therefore shows in the diff. Failure
 * cases capture the default spdlog logger to check the exact message and that the document is
 * unchanged. Writer tests save into a temporary directory, compare bytes, force a rename failure
 * through the atomic-file hooks and round-trip through the reader. The embedded templates are
 * checked for their metadata and their contents.
 */
#include "model/orv_config.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "embedded_assets.h"
#include "platform/atomic_file_test_hooks.h"
#include "support/temp_dir.h"

namespace orvconfig {
namespace {

namespace fs = std::filesystem;
using orvconfig::testing::ReadFileBytes;
using orvconfig::testing::TempDir;
using orvconfig::testing::WriteFileBytes;

// Sends the default logger's lines to a string ("level|message" per line) while it lives.
class LogCapture {
 public:
  // The sink writes into stream_, which is constructed before the constructor body runs. The
  // pattern "%l|%v" gives lines such as "error|message" for the prefix checks below.
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    sink->set_pattern("%l|%v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
  }
  // The previous logger is restored in the destructor body, which runs before stream_ is
  // destroyed, so the default logger never points at a dead stream.
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::string text() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> previous_;
};

// A window as the tests expect it; type -1 stands for a window without a screen type.
struct Window {
  // Fields default to 0, so a short initializer such as {2, 3} means type 2 and x 3, with every
  // other field 0, no page and screen_only false.
  Window(int type = 0, int x = 0, int y = 0, int width = 0, int height = 0, int border = 0,
         std::optional<int> page = std::nullopt, bool screen_only = false)
      : type(type),
        x(x),
        y(y),
        width(width),
        height(height),
        border(border),
        page(page),
        screen_only(screen_only) {}
  int type, x, y, width, height, border;
  std::optional<int> page;
  bool screen_only;
};

struct Document {
  // The same defaulting as Window applies: {8000} is a document with port 8000, both switches off
  // and no windows.
  Document(int port = 0, bool position_tuning = false, bool no_startup_texts = false,
           std::vector<Window> windows = {})
      : port(port),
        position_tuning(position_tuning),
        no_startup_texts(no_startup_texts),
        windows(std::move(windows)) {}
  int port;
  bool position_tuning;
  bool no_startup_texts;
  std::vector<Window> windows;
};

// Flattens a document to text so EXPECT_EQ shows a readable diff. A missing screen type prints as
// -1 and a missing page as "none", matching the Window convention.
std::string Describe(const ORVConfig& config) {
  std::ostringstream out;
  out << "port=" << config.udpPort() << " position_tuning=" << config.positionTuning()
      << " no_startup_texts=" << config.noStartupTexts();
  for (const WindowSpec& spec : config.windowSpecs()) {
    out << "\n  screen type=" << (spec.screenType() ? spec.screenType()->index() : -1)
        << " x=" << spec.x() << " y=" << spec.y() << " width=" << spec.width()
        << " height=" << spec.height() << " border=" << spec.border()
        << " page=" << (spec.sdpage() ? std::to_string(static_cast<int>(*spec.sdpage())) : "none")
        << " screen_only=" << spec.screenOnly();
  }
  return out.str();
}

// A negative type becomes a null screen type. A page is cast straight to SdPage, so values such as
// -1 reach the document unchanged.
ORVConfig Build(const Document& doc) {
  ORVConfig config;
  config.setUdpPort(doc.port);
  config.setPositionTuning(doc.position_tuning);
  config.setNoStartupTexts(doc.no_startup_texts);
  for (const Window& w : doc.windows) {
    std::optional<SdPage> page;
    if (w.page) page = static_cast<SdPage>(*w.page);
    config.addWindowSpec(WindowSpec(w.type < 0 ? nullptr : ScreenType::ForIndex(w.type), w.x, w.y,
                                    w.width, w.height, w.border, page, w.screen_only));
  }
  return config;
}

// A document that every load below must replace entirely (or keep, when the load fails).
ORVConfig Prefilled() { return Build({42, true, true, {{8, 1, 2, 3, 4, 5, std::nullopt, true}}}); }

// The length comes from size(), so the data needs no terminator. The bytes are only reinterpreted
// as unsigned.
bool LoadText(ORVConfig& config, const std::string& text) {
  return config.loadFromXmlData(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(ORVConfigReaderTest, ReadsDocumentsByTheFileRules) {
  struct Row {
    const char* name;
    std::string xml;
    Document expected;
  };
  // The rows fix the reader's rules. Exactly one wrapper around several top-level elements is
  // removed, but a lone screen, network or switch is read in place. Lines whose first non-blank
  // character is '#' are dropped. The first occurrence of a value wins. Switches count by presence
  // at top level only. An unknown index gives no screen type, and non-integer text gives index 0.
  // For sdpage, 13, 16 and text give no page, while -1, 0 and 15 (even with surrounding spaces)
  // are kept.
  const Row rows[] = {
      {"root-less document",
       "<network>\n<port>9099</port>\n</network>\n<position_tuning/>\n<no_startup_texts/>\n"
       "<screen>\n<index>5</index>\n<left>-1920</left>\n<top>10</top>\n<width>400</width>\n"
       "<height>300</height>\n<border>2</border>\n<sdpage>4</sdpage>\n<borderless/>\n</screen>\n"
       "<screen><index>7</index><left>1</left><top>2</top><width>3</width><height>4</height>"
       "<border>0</border><screenonly/></screen>\n",
       {9099,
        true,
        true,
        {{5, -1920, 10, 400, 300, 2, 4, false}, {7, 1, 2, 3, 4, 0, std::nullopt, true}}}},
      {"any single wrapper element is removed",
       "<config>\n<network><port>1</port></network>\n<screen><index>2</index><left>3</left>"
       "</screen>\n<screen><index>3</index></screen>\n</config>\n",
       {1, false, false, {{2, 3}, {3}}}},
      {"XML declaration before the wrapper",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<orv>\n<screen><index>9</index></screen>\n"
       "</orv>\n",
       {0, false, false, {{9}}}},
      {"comment beside the wrapper does not count",
       "<!-- cockpit left -->\n<orv>\n<screen><index>9</index></screen>\n</orv>\n",
       {0, false, false, {{9}}}},
      {"a single screen is not unwrapped",
       "<screen><index>4</index><left>5</left></screen>",
       {0, false, false, {{4, 5}}}},
      {"a single network is not unwrapped", "<network><port>8000</port></network>", {8000}},
      {"a single switch is not unwrapped", "<position_tuning/>", {0, true}},
      {"stray text outside the elements",
       "stray\n<network><port>7</port></network>\n<screen><index>1</index></screen>\n",
       {7, false, false, {{1}}}},
      {"comments inside elements",
       "<screen><!-- c --><index><!-- d -->9</index></screen>",
       {0, false, false, {{9}}}},
      {"'#' lines are removed",
       "# ORV config <not xml\n<screen>\n  # <left>5</left>\n<left>7</left>\n\t#<top>bad\n"
       "</screen>\n",
       {0, false, false, {{0, 7}}}},
      {"'#' after other characters is kept",
       "<screen>\n<left>4</left> # note\n</screen>\n",
       {0, false, false, {{0, 4}}}},
      {"CR LF line ends",
       "<network>\r\n<port>9099</port>\r\n</network>\r\n\r\n<screen>\r\n<left>\r\n12\r\n</left>"
       "\r\n</screen>\r\n",
       {9099, false, false, {{0, 12}}}},
      {"first element counts",
       "<network><port>1</port></network><network><port>2</port></network>"
       "<screen><left>1</left><left>2</left><index>3</index><index>4</index>"
       "<sdpage>4</sdpage><sdpage>5</sdpage></screen>",
       {1, false, false, {{3, 1, 0, 0, 0, 0, 4}}}},
      {"first network without port", "<network/><network><port>2</port></network>", {0}},
      {"port not an integer", "<network><port>99x</port></network>", {0}},
      {"switches present with any content",
       "<position_tuning>0</position_tuning><no_startup_texts>no</no_startup_texts>"
       "<screen><index>6</index><screenonly>false</screenonly></screen>",
       {0, true, true, {{6, 0, 0, 0, 0, 0, std::nullopt, true}}}},
      {"switches count at top level only",
       "<screen><position_tuning/><no_startup_texts/></screen><x><screenonly/></x>",
       {0, false, false, {{0}}}},
      {"missing values read as 0", "<screen/>", {0, false, false, {{0}}}},
      {"unknown index gives a window without type",
       "<screen><index>99</index><left>5</left></screen>",
       {0, false, false, {{-1, 5}}}},
      {"index not an integer gives Left PFD",
       "<screen><index>PFD</index></screen>",
       {0, false, false, {{0}}}},
      {"sdpage values",
       "<screen><sdpage>13</sdpage></screen><screen><sdpage>abc</sdpage></screen>"
       "<screen><sdpage>-1</sdpage></screen><screen><sdpage>16</sdpage></screen>"
       "<screen><sdpage> 15 </sdpage></screen><screen><sdpage>0</sdpage></screen>",
       {0,
        false,
        false,
        {{0}, {0}, {0, 0, 0, 0, 0, 0, -1}, {0}, {0, 0, 0, 0, 0, 0, 15}, {0, 0, 0, 0, 0, 0, 0}}}},
      {"attributes and other elements are ignored",
       "<screen index=\"3\" left=\"9\"><index>2</index><label>x</label><left>1<sub>7</sub></left>"
       "</screen><extra><screen><index>4</index></screen></extra>",
       {0, false, false, {{2, 1}}}},
      {"values are not checked",
       "<screen><width>-10</width><height>0</height><border>-2</border><left>-99999</left>"
       "</screen>",
       {0, false, false, {{0, -99999, 0, -10, 0, -2}}}},
      {"white space only", "\n \n", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from the prefilled document shows that every successful load replaces the port, the
    // switches and the windows, rather than merging with them.
    ORVConfig config = Prefilled();
    ASSERT_TRUE(LoadText(config, row.xml));
    EXPECT_EQ(Describe(config), Describe(Build(row.expected)));
  }
}

TEST(ORVConfigReaderTest, IntegersReadLikeAStreamExtraction) {
  struct Row {
    const char* text;
    int expected;
  };
  // A value is accepted only when the whole text, apart from surrounding white space, is one int
  // with an optional sign. Overflow, trailing characters, hex and exponents all give 0. The XML
  // parser resolves the character reference before the number is read, so that row gives 12.
  const Row rows[] = {
      {"120", 120},
      {" 120 ", 120},
      {"\t\r\n-7\r\n", -7},
      {"+8", 8},
      {"007", 7},
      {"-0", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"12px", 0},
      {"1 2", 0},
      {"1.5", 0},
      {"0x10", 0},
      {"1e3", 0},
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"- 5", 0},
      {"--5", 0},
      {"+", 0},
      {"&#49;2", 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("'") + row.text + "'");
    ORVConfig config;
    // Each value is placed in screen/left and read back as the window's x.
    ASSERT_TRUE(LoadText(config, std::string("<screen><left>") + row.text + "</left></screen>"));
    ASSERT_EQ(config.windowSpecs().size(), 1u);
    EXPECT_EQ(config.windowSpecs()[0].x(), row.expected);
  }
}

TEST(ORVConfigReaderTest, LoadingTheSameFileTwiceGivesTheSameDocument) {
  TempDir dir;
  WriteFileBytes(dir / "a.xml", "<screen><index>1</index></screen><screen/>");
  ORVConfig config;
  ASSERT_TRUE(config.loadFromXmlFile((dir / "a.xml").string()));
  const std::string first = Describe(config);
  // The second load replaces the document instead of appending to it, so the window count stays at
  // 2.
  ASSERT_TRUE(config.loadFromXmlFile((dir / "a.xml").string()));
  EXPECT_EQ(Describe(config), first);
  EXPECT_EQ(config.windowSpecs().size(), 2u);
}

TEST(ORVConfigReaderTest, FailedFileLoadsLogAndKeepTheDocument) {
  TempDir dir;
  WriteFileBytes(dir / "unclosed.xml", "<screen><left>1</left>\n");
  WriteFileBytes(dir / "bad-attribute.xml", "<screen index=></screen>\n");
  // A directory named like an XML file exists but cannot be read as a file, so it fails through
  // the same logged path.
  fs::create_directories(dir / "folder.xml");
  const std::string missing = (dir / "missing.xml").string();
  const std::string prefix = "error|Exception occurred while loading config file: ";
  struct Row {
    const char* name;
    std::string path;
    // Only a missing file has a fixed reason text. Parser failures only have to give some text.
    std::string expected_reason;  // Empty: any text from the parser.
  };
  const Row rows[] = {
      {"missing file", missing, "Unable to open XML file: " + missing},
      {"unclosed element", (dir / "unclosed.xml").string(), ""},
      {"bad attribute", (dir / "bad-attribute.xml").string(), ""},
      {"directory", (dir / "folder.xml").string(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ORVConfig config = Prefilled();
    LogCapture log;

    EXPECT_FALSE(config.loadFromXmlFile(row.path));

    EXPECT_EQ(Describe(config), Describe(Prefilled()));
    const std::string text = log.text();
    // rfind with position 0 succeeds only at the start of the text, so this is a prefix test on
    // the first log line.
    ASSERT_EQ(text.rfind(prefix + row.path + ": ", 0), 0u) << text;
    // Skips the prefix, the path and the two characters ": " that follow it.
    const std::string reason = text.substr(prefix.size() + row.path.size() + 2);
    if (row.expected_reason.empty()) {
      // The reason ends in a newline, so more than one character means the parser gave some text.
      EXPECT_GT(reason.size(), 1u) << text;
    } else {
      EXPECT_EQ(reason, row.expected_reason + "\n");
    }
  }
}

TEST(ORVConfigReaderTest, FailedDataLoads) {
  ORVConfig config = Prefilled();
  {
    LogCapture log;
    const unsigned char bytes[] = "<screen/>";
    // A null buffer with a non-zero size and an empty buffer are both rejected before parsing,
    // without a log line.
    EXPECT_FALSE(config.loadFromXmlData(nullptr, 9));
    EXPECT_FALSE(config.loadFromXmlData(bytes, 0));
    EXPECT_EQ(log.text(), "");
  }
  {
    LogCapture log;
    // An unclosed element in memory data fails and logs under the "data from template" prefix, not
    // the file prefix.
    EXPECT_FALSE(LoadText(config, "<screen>"));
    EXPECT_EQ(
        log.text().rfind("error|Exception occurred while loading config data from template: ", 0),
        0u)
        << log.text();
  }
  // None of the three failures touched the prefilled document.
  EXPECT_EQ(Describe(config), Describe(Prefilled()));
}

// The reader recurses once per element level, so nesting is bounded before parsing: a deep
// file fails like any unreadable one instead of overflowing the stack. Each row repeats `open`
// (which opens one level, hiding "</" where it does not close anything) and then `close`.
TEST(ORVConfigReaderTest, NestingIsBoundedBeforeParsing) {
  struct Row {
    const char* name;
    const char* open;
    const char* close;
  };
  // Every open text hides "</" in a place that closes nothing. A depth count that took such text
  // as a closing tag would see little nesting, and the 100000-level input would then not be
  // refused before parsing.
  const Row rows[] = {
      {"plain elements", "<a>", "</a>"},
      {"closing text in attribute values", "<a x=\"</\" y='</b>'>", "</a>"},
      {"closing text in comments", "<a><!-- </a> -->", "</a>"},
      {"closing text in CDATA", "<a><![CDATA[</a>]]>", "</a>"},
      {"closing text in a DOCTYPE", "<a><!DOCTYPE d [<!ENTITY e '</a>'>]>", "</a>"},
      {"closing text in instructions", "<a><?pi </a>?>", "</a>"},
  };
  const auto nested = [](const Row& row, int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += row.open;
    for (int i = 0; i < levels; ++i) text += row.close;
    return text;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ORVConfig config = Prefilled();
    // 200 levels are below the stated 256 limit, so the load succeeds.
    EXPECT_TRUE(LoadText(config, nested(row, 200)));
    config = Prefilled();
    LogCapture log;
    // 100000 levels exceed the 256 limit and must be refused with the exact message below, leaving
    // the document untouched.
    EXPECT_FALSE(LoadText(config, nested(row, 100000)));
    EXPECT_EQ(log.text(),
              "error|Exception occurred while loading config data from template: XML elements "
              "nested deeper than 256 levels\n");
    EXPECT_EQ(Describe(config), Describe(Prefilled()));
  }
}

TEST(ORVConfigTemplatesTest, MetadataDescribesTheEmbeddedTemplates) {
  ASSERT_EQ(kTemplateMetadata.size(), 2u);
  EXPECT_STREQ(kTemplateMetadata[0].name, "minimal.xml");
  EXPECT_STREQ(kTemplateMetadata[0].description,
               "Minimal configuration template with just a single window");
  // Comparing pointers shows that the metadata refers to the embedded arrays themselves. The sizes
  // 203 and 338 fix the template lengths, so any edit to a template shows here.
  EXPECT_EQ(kTemplateMetadata[0].data, kTemplateMINIMAL_XML);
  EXPECT_EQ(kTemplateMetadata[0].size, 203u);
  EXPECT_STREQ(kTemplateMetadata[1].name, "demo-dual.xml");
  EXPECT_STREQ(kTemplateMetadata[1].description, "Left and right PFD");
  EXPECT_EQ(kTemplateMetadata[1].data, kTemplateDEMO_DUAL_XML);
  EXPECT_EQ(kTemplateMetadata[1].size, 338u);
}

TEST(ORVConfigTemplatesTest, TemplatesLoadIntoTheDocumentedWindows) {
  // Listed in metadata order, so expected[i] pairs with kTemplateMetadata[i].
  const Document expected[] = {
      {9099, false, true, {{0, 120, 100, 520, 520, 10}}},
      {9099, false, true, {{0, 80, 80, 520, 520, 10}, {2, 650, 80, 520, 520, 10}}},
  };
  for (std::size_t i = 0; i < kTemplateMetadata.size(); ++i) {
    SCOPED_TRACE(kTemplateMetadata[i].name);
    ORVConfig config = Prefilled();
    ASSERT_TRUE(config.loadFromXmlData(kTemplateMetadata[i].data, kTemplateMetadata[i].size));
    EXPECT_EQ(Describe(config), Describe(Build(expected[i])));
  }
  ORVConfig dual;
  ASSERT_TRUE(dual.loadFromXmlData(kTemplateMetadata[1].data, kTemplateMetadata[1].size));
  // The window headers come from the screen types (0 and 2) the template assigns.
  EXPECT_EQ(dual.windowSpecs()[0].getWindowHeader(), "Left PFD");
  EXPECT_EQ(dual.windowSpecs()[1].getWindowHeader(), "Right PFD");
}

class ORVConfigWriterTest : public ::testing::Test {
 protected:
  // Clears the hooks after every test, so the forced rename failure cannot leak into later saves.
  void TearDown() override { platform::testing::SetAtomicFileHooks({}); }

  // EXPECT rather than ASSERT, so a failed save still returns the file contents, which the caller
  // can then compare.
  std::string Save(const ORVConfig& config) {
    const std::string path = (dir_ / "out.xml").string();
    EXPECT_TRUE(config.saveToXmlFile(path));
    return ReadFileBytes(path);
  }

  TempDir dir_;
};

TEST_F(ORVConfigWriterTest, WritesTheSdExampleByteForByte) {
  const ORVConfig config = Build({9099, false, true, {{5, 0, 0, 400, 400, 0, 4}}});
  // The exact format uses two-space indentation and LF line ends. A switch is written only when
  // set, sdpage only when present, and borderless in every screen.
  EXPECT_EQ(Save(config),
            "<network>\n"
            "  <port>9099</port>\n"
            "</network>\n"
            "<no_startup_texts/>\n"
            "<screen>\n"
            "  <index>5</index>\n"
            "  <left>0</left>\n"
            "  <top>0</top>\n"
            "  <width>400</width>\n"
            "  <height>400</height>\n"
            "  <border>0</border>\n"
            "  <sdpage>4</sdpage>\n"
            "  <borderless/>\n"
            "</screen>\n");
}

TEST_F(ORVConfigWriterTest, EmptyDocumentGivesEmptyFile) {
  // A file already at the path shows that saving an empty document replaces it with zero bytes,
  // rather than leaving it or skipping the write.
  WriteFileBytes(dir_ / "out.xml", "<screen/>\n");
  EXPECT_EQ(Save(ORVConfig()), "");
}

TEST_F(ORVConfigWriterTest, WritesOnlyWhatTheDocumentHolds) {
  // Port -5 is non-zero, so a network block is written even for a negative value.
  const ORVConfig config = Build({-5,
                                  true,
                                  false,
                                  {{-1, -1920, -10, 30, 40, 10, std::nullopt, false},
                                   {5, 1, 2, 3, 4, -3, -1, false},
                                   {6, 0, 0, 800, 600, 0, std::nullopt, true}}});
  const std::string before = Describe(config);
  // A null type is written as index 0, page -1 is omitted like a missing page, borderless is
  // always written and screenonly appears only when set.
  EXPECT_EQ(Save(config),
            "<network>\n  <port>-5</port>\n</network>\n"
            "<position_tuning/>\n"
            "<screen>\n  <index>0</index>\n  <left>-1920</left>\n  <top>-10</top>\n"
            "  <width>30</width>\n  <height>40</height>\n  <border>10</border>\n"
            "  <borderless/>\n</screen>\n"
            "<screen>\n  <index>5</index>\n  <left>1</left>\n  <top>2</top>\n"
            "  <width>3</width>\n  <height>4</height>\n  <border>-3</border>\n"
            "  <borderless/>\n</screen>\n"
            "<screen>\n  <index>6</index>\n  <left>0</left>\n  <top>0</top>\n"
            "  <width>800</width>\n  <height>600</height>\n  <border>0</border>\n"
            "  <borderless/>\n  <screenonly/>\n</screen>\n");
  // Saving leaves the document unchanged.
  EXPECT_EQ(Describe(config), before);
}

TEST_F(ORVConfigWriterTest, FailedSaveReturnsFalseAndKeepsTheOldFile) {
  const ORVConfig config = Build({9099, false, false, {{0}}});
  // A missing parent directory makes the save fail, and the save does not create that directory.
  EXPECT_FALSE(config.saveToXmlFile((dir_ / "missing" / "out.xml").string()));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  const std::string old_bytes = "<screen>\r\n<index>3</index>\r\n</screen>\r\n";
  WriteFileBytes(dir_ / "out.xml", old_bytes);
  // The hook makes every rename fail with EIO, so the new contents can never replace the target
  // file.
  platform::testing::SetAtomicFileHooks({.rename = [](const char*, const char*) {
    errno = EIO;
    return -1;
  }});
  LogCapture log;
  EXPECT_FALSE(config.saveToXmlFile((dir_ / "out.xml").string()));
  // The old CR LF bytes are intact, and the failure path writes no log line.
  EXPECT_EQ(ReadFileBytes(dir_ / "out.xml"), old_bytes);
  EXPECT_EQ(log.text(), "");
}

TEST_F(ORVConfigWriterTest, LoadSaveLoadRoundTrip) {
  // The input combines a declaration, a '#' line, CR LF line ends and a wrapper element, so all of
  // these are accepted before the round trip starts.
  WriteFileBytes(dir_ / "in.xml",
                 "<?xml version=\"1.0\"?>\r\n# hand-edited\r\n<cockpit>\r\n<position_tuning/>\r\n"
                 "<network><port>49000</port></network>\r\n"
                 "<screen><index>5</index><left>-1920</left><top>0</top><width>600</width>"
                 "<height>600</height><border>3</border><sdpage>14</sdpage></screen>\r\n"
                 "<screen><index>18</index><left>5</left><top>6</top><width>379</width>"
                 "<height>480</height><border>0</border><screenonly/><borderless/></screen>\r\n"
                 "</cockpit>\r\n");
  ORVConfig first;
  ASSERT_TRUE(first.loadFromXmlFile((dir_ / "in.xml").string()));
  ASSERT_EQ(first.windowSpecs().size(), 2u);

  const std::string saved = Save(first);
  ORVConfig second;
  ASSERT_TRUE(second.loadFromXmlFile((dir_ / "out.xml").string()));
  EXPECT_EQ(Describe(second), Describe(first));
  // Saving the reloaded document gives the same bytes again, so one load-and-save round trip
  // already reaches a fixed point.
  EXPECT_EQ(Save(second), saved);
}

TEST_F(ORVConfigWriterTest, RoundTripsThatChangeTheDocument) {
  struct Row {
    const char* name;
    Document saved;
    Document loaded;
  };
  // Each row loses information on save. Port 0 is omitted, page -1 is dropped, and a null type is
  // written as index 0. The loaded document therefore differs from the saved one.
  const Row rows[] = {
      {"port 0 is not written", {0, false, false, {{1}}}, {0, false, false, {{1}}}},
      {"SD page -1 reads back as no page",
       {0, false, false, {{5, 0, 0, 10, 10, 0, -1}}},
       {0, false, false, {{5, 0, 0, 10, 10, 0}}}},
      {"unknown type is saved as index 0",
       {0, false, false, {{-1, 7}}},
       {0, false, false, {{0, 7}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = Save(Build(row.saved));
    ORVConfig loaded = Prefilled();
    ASSERT_TRUE(loaded.loadFromXmlFile((dir_ / "out.xml").string()));
    EXPECT_EQ(Describe(loaded), Describe(Build(row.loaded)));
    // Every row saves port 0, so no network block may appear.
    EXPECT_EQ(text.find("<network>"), std::string::npos);
  }
}

TEST(ORVConfigTest, AddAndRemoveWindows) {
  ORVConfig config = Build({0, false, false, {{0, 1}, {1, 2}, {2, 3}}});
  // Index 3 equals the size and SIZE_MAX is far past it, so both removals are ignored and the list
  // stays at three.
  config.removeWindowSpec(3);
  config.removeWindowSpec(SIZE_MAX);
  EXPECT_EQ(config.windowSpecs().size(), 3u);
  // Removing index 1 shifts the later window down, leaving the windows at x 1 and 3.
  config.removeWindowSpec(1);
  EXPECT_EQ(Describe(config), Describe(Build({0, false, false, {{0, 1}, {2, 3}}})));
  // The argument refers to an element of the list being appended to, yet the result must be a copy
  // of window 0 at the end.
  config.addWindowSpec(config.windowSpecs()[0]);
  EXPECT_EQ(Describe(config), Describe(Build({0, false, false, {{0, 1}, {2, 3}, {0, 1}}})));
}

}  // namespace
}  // namespace orvconfig
