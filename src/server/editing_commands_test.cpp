/*
 * Table-driven tests for the five editing commands, built on the CommandTest fixture. Each row
 * resets the fixture's windows, selection and dirty flag with SetWindows, clears events_, and
 * captures log output with a CommandLog. It then runs one command on a parsed JSON message. The
 * checks cover the resulting windows, selection and dirty flag, the order of notifications and
 * replies, and the exact log lines. Refused inputs are always expected to leave the document
 * unchanged, record no events and log exactly one warning.
 */
#include "server/editing_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <string>
#include <vector>

#include "support/command_fixture.h"

namespace orvconfig {
namespace {

using testing::CommandTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = CommandTest::Event::Kind;

// Notifications() reports origins as ints, so the two expected origins are converted once here for
// vector comparisons.
constexpr int kStructure = static_cast<int>(ORVConfigState::StateChangeOrigin::Structure);
constexpr int kRemoteEdit = static_cast<int>(ORVConfigState::StateChangeOrigin::RemoteEdit);

// One refused or accepted request: the message, the document before, what must
// follow.
struct Case {
  const char* name;
  const char* message;
  int selectedBefore;
  int selectedAfter;
  bool notified;
  spdlog::level::level_enum level;  // of the expected line; off when nothing is logged
  const char* logLine;
};

class SelectCommandTest : public CommandTest {};

// Numeric strings such as "2" count as ids. Fractions, booleans and letters all produce the
// missing-id warning rather than the invalid-id one, because GetJsonInt yields nothing for them.
TEST_F(SelectCommandTest, SelectsClearsOrRefuses) {
  const Case cases[] = {
      {"selects a window", R"({"id":1})", -1, 1, true, spdlog::level::info,
       "Selection updated to window id 1"},
      {"id as numeric string", R"({"id":"2"})", 0, 2, true, spdlog::level::info,
       "Selection updated to window id 2"},
      {"any negative id clears", R"({"id":-5})", 1, -1, true, spdlog::level::info,
       "Selection cleared via select message"},
      {"clearing nothing is no change", R"({"id":-5})", -1, -1, false, spdlog::level::off, ""},
      {"same id again is no change", R"({"id":1})", 1, 1, false, spdlog::level::off, ""},
      {"id equal to the count", R"({"id":3})", 0, 0, false, spdlog::level::warn,
       "Select message rejected invalid id 3"},
      {"missing id", R"({"type":"select"})", 0, 0, false, spdlog::level::warn,
       "Select message missing required id"},
      {"fractional id", R"({"id":1.5})", 0, 0, false, spdlog::level::warn,
       "Select message missing required id"},
      {"boolean id", R"({"id":true})", 0, 0, false, spdlog::level::warn,
       "Select message missing required id"},
      {"letters", R"({"id":"abc"})", 0, 0, false, spdlog::level::warn,
       "Select message missing required id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three ints are the display-type indices of the fixture's windows; three windows make 0
    // to 2 the valid ids.
    SetWindows({0, 2, 4}, c.selectedBefore, /*dirty=*/false);
    // Clearing events_ after SetWindows ensures only the command's own notifications and replies
    // are counted.
    events_.clear();
    testing::CommandLog log;

    RunSelectCommand(Context(), Json(c.message));

    EXPECT_EQ(Selected(), c.selectedAfter);
    EXPECT_FALSE(Dirty());  // selecting is not an edit
    EXPECT_EQ(Notifications(), c.notified ? std::vector<int>{kRemoteEdit} : std::vector<int>{});
    EXPECT_THAT(Replies(), IsEmpty());
    if (c.level == spdlog::level::off) {
      EXPECT_THAT(log.Lines(), IsEmpty());
    } else {
      EXPECT_THAT(log.Lines(), ElementsAre(testing::LogLine{c.level, c.logLine}));
    }
  }
}

class GeometryCommandTest : public CommandTest {};

// The third row shows that string members are read by their leading number: "12abc" gives 12 and "
// 7" gives 7. Window 1 keeps border 2, because geometry updates leave the border alone.
TEST_F(GeometryCommandTest, StoresTheValuesAsGiven) {
  struct Row {
    const char* message;
    int left, top, width, height;
    const char* logLine;
  };
  const Row rows[] = {
      {R"({"id":1,"left":-1900,"top":50,"width":640,"height":480})", -1900, 50, 640, 480,
       "Geometry updated for display 1: left=-1900, top=50, width=640, "
       "height=480"},
      // No clamping and no minimum size: the page's values are stored
      // unchanged.
      {R"({"id":1,"left":0,"top":0,"width":0,"height":-20})", 0, 0, 0, -20,
       "Geometry updated for display 1: left=0, top=0, width=0, height=-20"},
      {R"({"id":"1","left":"12abc","top":" 7","width":"300","height":200})", 12, 7, 300, 200,
       "Geometry updated for display 1: left=12, top=7, width=300, height=200"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    SetWindows({0, 2}, 0, /*dirty=*/false);
    events_.clear();
    testing::CommandLog log;

    RunGeometryCommand(Context(), Json(row.message));

    const WindowSpec window = Windows()[1];
    EXPECT_EQ(window.x(), row.left);
    EXPECT_EQ(window.y(), row.top);
    EXPECT_EQ(window.width(), row.width);
    EXPECT_EQ(window.height(), row.height);
    EXPECT_EQ(window.border(), 2);
    // Only the addressed window changes; window 0 stays at x 0.
    EXPECT_EQ(Windows()[0].x(), 0);  // the other window is untouched
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Notifications(), std::vector<int>{kRemoteEdit});
    EXPECT_THAT(log.Lines(), ElementsAre(testing::LogLine{spdlog::level::info, row.logLine}));
  }
}

// Values that match the current geometry still set dirty and still notify once.
TEST_F(GeometryCommandTest, UnchangedValuesStillMarkTheDocumentDirty) {
  SetWindows({0}, -1, /*dirty=*/false);
  RunGeometryCommand(Context(), Json(R"({"id":0,"left":0,"top":0,"width":100,"height":80})"));
  EXPECT_TRUE(Dirty());
  EXPECT_EQ(Notifications(), std::vector<int>{kRemoteEdit});
}

// The rows cover a missing height, a missing id, a fractional left, a null top, an id equal to the
// window count (2), and a negative id. Each is refused with its own warning.
TEST_F(GeometryCommandTest, RefusesIncompleteRequestsAndUnknownIds) {
  struct Row {
    const char* message;
    const char* logLine;
  };
  const Row rows[] = {
      {R"({"id":0,"left":1,"top":2,"width":3})", "Geometry update missing required fields"},
      {R"({"left":1,"top":2,"width":3,"height":4})", "Geometry update missing required fields"},
      {R"({"id":0,"left":1.5,"top":2,"width":3,"height":4})",
       "Geometry update missing required fields"},
      {R"({"id":0,"left":1,"top":null,"width":3,"height":4})",
       "Geometry update missing required fields"},
      {R"({"id":2,"left":1,"top":2,"width":3,"height":4})",
       "Geometry update for invalid display id 2"},
      {R"({"id":-1,"left":1,"top":2,"width":3,"height":4})",
       "Geometry update for invalid display id -1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    SetWindows({0, 2}, -1, /*dirty=*/false);
    events_.clear();
    // The geometry is snapshotted before the command so the loop below can show that no window
    // moved or resized.
    const std::vector<WindowSpec> before = Windows();
    testing::CommandLog log;

    RunGeometryCommand(Context(), Json(row.message));

    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(Windows()[i].x(), before[i].x());
      EXPECT_EQ(Windows()[i].width(), before[i].width());
    }
    EXPECT_FALSE(Dirty());
    // An empty events_ means there was neither a notification nor a reply.
    EXPECT_THAT(events_, IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre(testing::LogLine{spdlog::level::warn, row.logLine}));
  }
}

class AddCommandTest : public CommandTest {};

// With a 1920-wide primary monitor, the width is 1920 / 4 = 480. Type 1's square ratio makes the
// height 480. Centring gives left (1920 - 480) / 2 = 720, and top 300 implies a monitor height of
// 1080.
TEST_F(AddCommandTest, AppendsAtTheDefaultGeometrySelectsAndRepliesWithTypes) {
  SetWindows({0}, 0, /*dirty=*/false);
  testing::CommandLog log;

  RunAddCommand(Context(), Json(R"({"type":"add","displayType":1})"));

  const std::vector<WindowSpec> windows = Windows();
  ASSERT_EQ(windows.size(), 2u);
  const WindowSpec& added = windows[1];
  EXPECT_EQ(added.screenType(), ScreenType::ForIndex(1));
  // A quarter of 1920, square, centred on the primary monitor.
  EXPECT_EQ(added.x(), 720);
  EXPECT_EQ(added.y(), 300);
  EXPECT_EQ(added.width(), 480);
  EXPECT_EQ(added.height(), 480);
  EXPECT_EQ(added.border(), 0);
  EXPECT_EQ(Selected(), 1);
  EXPECT_TRUE(Dirty());
  // The broadcast's notification comes first, then the direct "types" reply.
  EXPECT_THAT(EventKinds(), ElementsAre(Kind::Notify, Kind::Reply));
  EXPECT_EQ(Notifications(), std::vector<int>{kStructure});
  const boost::json::object types = boost::json::parse(Replies()[0]).as_object();
  EXPECT_EQ(types.at("type").as_string(), "types");
  // Entry 1 of the types list is disabled because type 1 is single-instance and now has a window.
  EXPECT_TRUE(types.at("types").as_array()[1].as_object().at("disabled").as_bool());
  EXPECT_THAT(log.Lines(), ElementsAre(testing::LogLine{spdlog::level::info,
                                                        "Action requested: add display type 1"}));
}

TEST_F(AddCommandTest, SdPageAndScreenOnlyFollowTheType) {
  struct Row {
    const char* message;
    std::optional<SdPage> page;
    bool screenOnly;
  };
  // 14, "4" and -1 name pages and are kept. 13 and a boolean fall back to the type-5 default,
  // which is none.
  const Row rows[] = {
      {R"({"displayType":5,"sdPage":14})", SdPage::ElectricalDc, false},
      {R"({"displayType":5,"sdPage":"4"})", SdPage::Hydraulic, false},
      {R"({"displayType":5,"sdPage":-1})", SdPage::AsInXPlane, false},
      // Not a page, not a number, or missing: the type's default, which is
      // none.
      {R"({"displayType":5,"sdPage":13})", std::nullopt, false},
      {R"({"displayType":5,"sdPage":true})", std::nullopt, false},
      {R"({"displayType":5})", std::nullopt, false},
      // Types without SD pages never get one.
      {R"({"displayType":0,"sdPage":3})", std::nullopt, false},
      {R"({"displayType":6,"screenOnly":true})", std::nullopt, true},
      {R"({"displayType":6,"screenOnly":"true"})", std::nullopt, false},
      {R"({"displayType":6,"screenOnly":1})", std::nullopt, false},
      // Not checked against the type's screen-only choice.
      {R"({"displayType":0,"screenOnly":true})", std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    SetWindows({});
    RunAddCommand(Context(), Json(row.message));
    const std::vector<WindowSpec> windows = Windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].sdpage(), row.page);
    EXPECT_EQ(windows[0].screenOnly(), row.screenOnly);
  }
}

TEST_F(AddCommandTest, HeightFollowsTheAspectRatio) {
  struct Row {
    int type;
    int top, width, height;
  };
  // Heights come from 480 divided by each type's ratio, and top centres them on 1080. For type 12,
  // 480 / ratio = 274, so top = (1080 - 274) / 2 = 403. For type 18, height 600 gives top 240.
  const Row rows[] = {{6, 360, 480, 360}, {12, 403, 480, 274}, {18, 240, 480, 600}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    SetWindows({});
    // The message is built as text so the same row table can vary the type index.
    RunAddCommand(Context(), Json(("{\"displayType\":" + std::to_string(row.type) + "}").c_str()));
    const WindowSpec window = Windows().at(0);
    EXPECT_EQ(window.x(), 720);
    EXPECT_EQ(window.y(), row.top);
    EXPECT_EQ(window.width(), row.width);
    EXPECT_EQ(window.height(), row.height);
  }
}

TEST_F(AddCommandTest, RefusesMissingUnknownAndDuplicateTypes) {
  struct Row {
    const char* message;
    const char* logLine;
  };
  // "ND" is not numeric, so it counts as missing. 19 and -1 are not catalogue indices. 1
  // duplicates the fixture's existing type-1 window.
  const Row rows[] = {
      {R"({"type":"add"})", "Add message missing required displayType"},
      {R"({"displayType":"ND"})", "Add message missing required displayType"},
      {R"({"displayType":19})", "Add message specified unknown display type 19"},
      {R"({"displayType":-1})", "Add message specified unknown display type -1"},
      {R"({"displayType":1})", "Add message rejected duplicate display type 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    SetWindows({1, 0}, 1, /*dirty=*/false);
    events_.clear();
    testing::CommandLog log;

    RunAddCommand(Context(), Json(row.message));

    // Every refused add leaves both windows, the selection at 1 and the clean flag as they were.
    EXPECT_EQ(Windows().size(), 2u);
    EXPECT_EQ(Selected(), 1);
    EXPECT_FALSE(Dirty());
    EXPECT_THAT(events_, IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre(testing::LogLine{spdlog::level::warn, row.logLine}));
  }
}

TEST_F(AddCommandTest, SingleInstanceTypeCanBeAddedAgainAfterItsWindowIsRemoved) {
  SetWindows({});
  // The second add of type 3 is refused, so the list stays at one window.
  RunAddCommand(Context(), Json(R"({"displayType":3})"));
  RunAddCommand(Context(), Json(R"({"displayType":3})"));
  ASSERT_EQ(Windows().size(), 1u);

  // Removing the only type-3 window frees the type, so the next add succeeds.
  RunRemoveCommand(Context(), Json(R"({"id":0})"));
  RunAddCommand(Context(), Json(R"({"displayType":3})"));
  EXPECT_EQ(Windows().size(), 1u);

  // Several windows of a type that allows them.
  RunAddCommand(Context(), Json(R"({"displayType":7})"));
  RunAddCommand(Context(), Json(R"({"displayType":7})"));
  EXPECT_EQ(Windows().size(), 3u);
}

class AddWithoutMonitorsTest : public CommandTest {
 protected:
  // The fixture is constructed with an empty monitor list, which makes DefaultAddGeometry take its
  // fallback branch.
  AddWithoutMonitorsTest() : CommandTest({}) {}
};

TEST_F(AddWithoutMonitorsTest, UsesA256SquareAtTheOrigin) {
  RunAddCommand(Context(), Json(R"({"displayType":6})"));
  const WindowSpec window = Windows().at(0);
  EXPECT_EQ(window.x(), 0);
  EXPECT_EQ(window.y(), 0);
  EXPECT_EQ(window.width(), 256);
  EXPECT_EQ(window.height(), 256);
}

class RemoveCommandTest : public CommandTest {};

TEST_F(RemoveCommandTest, RemovesAndKeepsTheSelectionOnTheSameWindow) {
  struct Row {
    const char* name;
    const char* message;
    int removed;
    int selectedBefore, selectedAfter;
  };
  // With windows at 0, 1 and 2, removing 1 moves a selection of 2 down to 1 and clears a selection
  // of 1. Removing 2 keeps a selection of 0, and an empty selection stays -1.
  const Row rows[] = {
      {"later selection moves down", R"({"id":1})", 1, 2, 1},
      {"selected window clears", R"({"id":1})", 1, 1, -1},
      {"earlier selection stays", R"({"id":"2"})", 2, 0, 0},
      {"nothing selected", R"({"id":0})", 0, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetWindows({0, 2, 4}, row.selectedBefore, /*dirty=*/false);
    const std::vector<WindowSpec> before = Windows();
    events_.clear();
    testing::CommandLog log;

    RunRemoveCommand(Context(), Json(row.message));

    // The expected list is the old list minus the removed position, compared by screen type to
    // show that the order is kept.
    std::vector<const ScreenType*> expectedTypes;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (static_cast<int>(i) != row.removed) expectedTypes.push_back(before[i].screenType());
    }
    std::vector<const ScreenType*> types;
    for (const WindowSpec& window : Windows()) types.push_back(window.screenType());
    EXPECT_EQ(types, expectedTypes);
    EXPECT_EQ(Selected(), row.selectedAfter);
    EXPECT_TRUE(Dirty());
    // A successful remove always sends one Structure notification, followed by one types reply.
    EXPECT_THAT(EventKinds(), ElementsAre(Kind::Notify, Kind::Reply));
    EXPECT_EQ(Notifications(), std::vector<int>{kStructure});
    EXPECT_THAT(log.Lines(),
                ElementsAre(testing::LogLine{
                    spdlog::level::info, "Window removed at id " + std::to_string(row.removed)}));
  }
}

TEST_F(RemoveCommandTest, RefusesMissingAndUnknownIds) {
  struct Row {
    const char* message;
    const char* logLine;
  };
  const Row rows[] = {
      {R"({"type":"remove"})", "Remove message missing required id"},
      {R"({"id":null})", "Remove message missing required id"},
      {R"({"id":3})", "Remove message rejected invalid id 3"},
      {R"({"id":-1})", "Remove message rejected invalid id -1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    SetWindows({0, 2, 4}, 2, /*dirty=*/false);
    events_.clear();
    testing::CommandLog log;

    RunRemoveCommand(Context(), Json(row.message));

    EXPECT_EQ(Windows().size(), 3u);
    EXPECT_EQ(Selected(), 2);
    EXPECT_FALSE(Dirty());
    EXPECT_THAT(events_, IsEmpty());
    EXPECT_THAT(log.Lines(), ElementsAre(testing::LogLine{spdlog::level::warn, row.logLine}));
  }
}

// Removing the type-1 window turns that entry's disabled flag back to false in the reply.
TEST_F(RemoveCommandTest, TypesReplyShowsTheFreedSingleInstanceType) {
  SetWindows({1, 0}, -1);
  RunRemoveCommand(Context(), Json(R"({"id":0})"));
  ASSERT_EQ(Replies().size(), 1u);
  const boost::json::object types = boost::json::parse(Replies()[0]).as_object();
  EXPECT_FALSE(types.at("types").as_array()[1].as_object().at("disabled").as_bool());
}

class KeyCommandTest : public CommandTest {};

// Arrows move by 10, or by 1 with ctrl, and shift turns a move into a resize. The + and - keys
// change the border by 1 whatever ctrl says, and alt changes nothing.
TEST_F(KeyCommandTest, NudgesTheSelectedWindow) {
  struct Row {
    const char* message;
    int x, y, width, height, border;
  };
  // The fixture's window 1 is at (10, 20), 100 x 80, border 2.
  const Row rows[] = {
      {R"({"key":"ArrowRight"})", 20, 20, 100, 80, 2},
      {R"({"key":"ArrowUp","ctrl":true})", 10, 19, 100, 80, 2},
      {R"({"key":"ArrowRight","shift":true,"ctrl":true})", 10, 20, 101, 80, 2},
      {R"({"key":"ArrowDown","shift":true})", 10, 20, 100, 90, 2},
      {R"({"key":"ArrowLeft","shift":true,"alt":true})", 10, 20, 90, 80, 2},
      {R"({"key":"+","shift":true})", 10, 20, 100, 80, 3},
      {R"({"key":"-","ctrl":true})", 10, 20, 100, 80, 1},
      // Only JSON booleans count as held modifiers.
      {R"({"key":"ArrowUp","ctrl":"true"})", 10, 10, 100, 80, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    SetWindows({0, 2}, 1, /*dirty=*/false);
    events_.clear();
    testing::CommandLog log;

    RunKeyCommand(Context(), Json(row.message));

    const WindowSpec window = Windows()[1];
    EXPECT_EQ(window.x(), row.x);
    EXPECT_EQ(window.y(), row.y);
    EXPECT_EQ(window.width(), row.width);
    EXPECT_EQ(window.height(), row.height);
    EXPECT_EQ(window.border(), row.border);
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(Notifications(), std::vector<int>{kRemoteEdit});
    EXPECT_THAT(log.Lines(),
                ElementsAre(testing::LogLine{
                    spdlog::level::info, "Window geometry modified for display 1 via arrow key"}));
  }
}

// The window is edited under the fixture's lock to set up a width of 35 and a border of 0.
TEST_F(KeyCommandTest, NudgesKeepTheMinimumSizeAndBorder) {
  SetWindows({0}, 0);
  {
    std::unique_lock lock(state_.mutex());
    WindowSpec& window = state_.config().windowSpecs()[0];
    window.setWidth(35);
    window.setBorder(0);
  }
  // Shrinking 35 by 10 would give 25, but the test expects a width of 30. Lowering border 0 is
  // expected to leave it at 0.
  RunKeyCommand(Context(), Json(R"({"key":"ArrowLeft","shift":true})"));
  RunKeyCommand(Context(), Json(R"({"key":"-"})"));
  EXPECT_EQ(Windows()[0].width(), 30);
  EXPECT_EQ(Windows()[0].border(), 0);
  // Still an edit that is announced, even when the clamp leaves the value as it
  // was.
  EXPECT_EQ(Notifications(), (std::vector<int>{kRemoteEdit, kRemoteEdit}));
}

TEST_F(KeyCommandTest, TabCyclesTheSelectionWithoutMarkingDirty) {
  struct Row {
    const char* message;
    int selectedBefore, selectedAfter;
  };
  // From -1, Tab goes to 0; from the last window (2) it wraps to 0. Shift goes back from 0 to 2,
  // and adding ctrl to shift still steps back, from 2 to 1.
  const Row rows[] = {
      {R"({"key":"Tab"})", -1, 0},
      {R"({"key":"Tab"})", 0, 1},
      {R"({"key":"Tab"})", 2, 0},
      {R"({"key":"Tab","shift":true})", 0, 2},
      {R"({"key":"Tab","shift":true,"ctrl":true})", 2, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.message << " from " << row.selectedBefore);
    SetWindows({0, 2, 4}, row.selectedBefore, /*dirty=*/false);
    events_.clear();
    testing::CommandLog log;

    RunKeyCommand(Context(), Json(row.message));

    EXPECT_EQ(Selected(), row.selectedAfter);
    // Tab changes only the selection, so the document stays clean while RemoteEdit is still sent.
    EXPECT_FALSE(Dirty());
    EXPECT_EQ(Notifications(), std::vector<int>{kRemoteEdit});
    EXPECT_THAT(log.Lines(), ElementsAre(testing::LogLine{
                                 spdlog::level::info, "Window selection cycled via Tab to index " +
                                                          std::to_string(row.selectedAfter)}));
  }
}

TEST_F(KeyCommandTest, KeysThatChangeNothing) {
  struct Row {
    const char* name;
    std::vector<int> windows;
    int selected;
    const char* message;
    const char* infoLine;  // empty: nothing is logged
  };
  // Unmapped keys log their modifiers in the order Ctrl, Shift, Alt, and key names are
  // case-sensitive. Empty, missing and non-string keys log nothing, and so do a nudge with no
  // selection and Tab with no windows.
  const Row rows[] = {
      {"other key with Ctrl", {0}, 0, R"({"key":"a","ctrl":true})", "Key pressed: Ctrl+a"},
      {"other key, all modifiers",
       {0},
       0,
       R"({"key":"F5","alt":true,"shift":true,"ctrl":true})",
       "Key pressed: Ctrl+Shift+Alt+F5"},
      {"names are case-sensitive", {0}, 0, R"({"key":"arrowup"})", "Key pressed: arrowup"},
      {"empty key", {0}, 0, R"({"key":""})", ""},
      {"missing key", {0}, 0, R"({"ctrl":true})", ""},
      {"key that is not a string", {0}, 0, R"({"key":37})", ""},
      {"nudge without selection", {0}, -1, R"({"key":"ArrowUp"})", ""},
      {"Tab without windows", {}, -1, R"({"key":"Tab"})", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetWindows(row.windows, row.selected, /*dirty=*/false);
    const std::vector<WindowSpec> before = Windows();
    events_.clear();
    testing::CommandLog log;

    RunKeyCommand(Context(), Json(row.message));

    ASSERT_EQ(Windows().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(Windows()[i].y(), before[i].y());
    }
    EXPECT_EQ(Selected(), row.selected);
    EXPECT_FALSE(Dirty());
    EXPECT_THAT(events_, IsEmpty());
    // An empty infoLine stands for rows where the command must stay silent.
    if (*row.infoLine == '\0') {
      EXPECT_THAT(log.Lines(), IsEmpty());
    } else {
      EXPECT_THAT(log.Lines(), ElementsAre(testing::LogLine{spdlog::level::info, row.infoLine}));
    }
  }
}

}  // namespace
}  // namespace orvconfig
