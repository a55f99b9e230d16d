/*
 * Table-driven checks of the editing arithmetic: where an added window lands, the single-instance
 * rule, how the selection moves after a removal or a Tab, and how browser keys map to commands and
 * log text. Each table row runs under SCOPED_TRACE with its name or inputs, so a failing row names
 * itself. Monitors and windows are built directly, with no document lock or session involved.
 */
#include "server/editing_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvconfig {
namespace {

using Action = WindowSpec::KeyboardAction;
using Kind = KeyCommand::Kind;

// Bounds size and mode size are always equal here, with a fixed 60 Hz rate, so rows differ only in
// origin, size and the primary flag.
MonitorInfo Monitor(int x, int y, int modeWidth, int modeHeight, bool primary) {
  MonitorInfo monitor;
  monitor.setBounds(x, y, modeWidth, modeHeight);
  monitor.setMode(modeWidth, modeHeight, 60);
  monitor.setPrimary(primary);
  return monitor;
}

TEST(DefaultAddGeometryTest, QuarterWidthCentredOnThePrimaryMonitor) {
  struct Row {
    const char* name;
    std::vector<MonitorInfo> monitors;
    float aspectRatio;
    WindowGeometry expected;
  };
  // Worked rows: on 1920x1080 the width is 1920/4 = 480, the left is (1920-480)/2 = 720 and, for
  // ratio 1, the top is (1080-480)/2 = 300. Ratio 0.8 gives height 480/0.8 = 600 and top 240. A
  // 1001-pixel mode gives width 250 and left (1001-250)/2 = 375. A zero mode is clamped to width
  // 1, and (0-1)/2 truncates to 0, so the window stays at the monitor origin (10, 10).
  const std::vector<Row> rows = {
      {"no monitors", {}, 1.0f, {0, 0, 256, 256}},
      {"square on 1920x1080", {Monitor(0, 0, 1920, 1080, true)}, 1.0f, {720, 300, 480, 480}},
      {"4:3 truncates the height",
       {Monitor(0, 0, 1920, 1080, true)},
       1.3333334f,
       {720, 360, 480, 360}},
      {"0.8 makes it taller", {Monitor(0, 0, 1920, 1080, true)}, 0.8f, {720, 240, 480, 600}},
      {"primary wins over the first",
       {Monitor(0, 0, 800, 600, false), Monitor(-1920, 100, 1920, 1080, true)},
       1.0f,
       {-1920 + 720, 100 + 300, 480, 480}},
      {"first when none is primary",
       {Monitor(100, 50, 800, 600, false), Monitor(900, 0, 1920, 1080, false)},
       1.0f,
       {100 + 300, 50 + 200, 200, 200}},
      {"mode width 1 gives width 1", {Monitor(0, 0, 1, 1, true)}, 1.0f, {0, 0, 1, 1}},
      {"unknown mode gives width 1", {Monitor(10, 10, 0, 0, true)}, 1.0f, {10, 10, 1, 1}},
      {"centring truncates toward zero",
       {Monitor(0, 0, 1001, 1001, true)},
       1.0f,
       {375, 375, 250, 250}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DefaultAddGeometry(row.monitors, row.aspectRatio), row.expected);
  }
}

// Entry 1 is expected to allow a single window and entry 0 several; entry 3 is only ever checked
// while no window of it exists.
TEST(SingleInstanceRuleTest, OnlyTypesWithoutMultipleInstancesAreTaken) {
  const ScreenType& leftNd = *ScreenType::ForIndex(1);
  const ScreenType& rightNd = *ScreenType::ForIndex(3);
  const ScreenType& leftPfd = *ScreenType::ForIndex(0);
  std::vector<WindowSpec> windows;
  EXPECT_FALSE(IsSingleInstanceTaken(windows, leftNd));

  // One window of entry 1, one of entry 0 and one with no type: the untyped window must not count
  // as a match for any type.
  windows.emplace_back(&leftNd, 0, 0, 100, 100, 0, std::nullopt, false);
  windows.emplace_back(&leftPfd, 0, 0, 100, 100, 0, std::nullopt, false);
  windows.emplace_back(nullptr, 0, 0, 100, 100, 0, std::nullopt, false);
  EXPECT_TRUE(IsSingleInstanceTaken(windows, leftNd));
  EXPECT_FALSE(IsSingleInstanceTaken(windows, rightNd));
  EXPECT_FALSE(IsSingleInstanceTaken(windows, leftPfd));  // several allowed
}

TEST(SelectionArithmeticTest, AfterRemoveKeepsPointingAtTheSameWindow) {
  struct Row {
    int selected, removed, expected;
  };
  // The window at `removed` is deleted, so a selection above it drops by one (3 becomes 2 after
  // removing 0), the same index becomes -1, and lower indices and -1 are left alone.
  const Row rows[] = {
      {2, 1, 1},    // later window moves down
      {1, 1, -1},   // the selected window itself
      {0, 1, 0},    // earlier window stays
      {-1, 0, -1},  // nothing selected
      {3, 0, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.selected << " remove " << row.removed);
    EXPECT_EQ(SelectionAfterRemove(row.selected, row.removed), row.expected);
  }
}

TEST(SelectionArithmeticTest, TabCyclesForwardAndShiftTabBackward) {
  struct Row {
    int selected, count;
    bool shift;
    int expected;
  };
  // With -1 as the start, Tab gives 0 and Shift+Tab gives (-1 + 3 - 1) mod 3 = 1, not the last
  // window. With count 1, every start and direction gives 0.
  const Row rows[] = {
      {-1, 3, false, 0}, {0, 3, false, 1}, {2, 3, false, 0},  // wraps to the first
      {0, 3, true, 2},                                        // wraps to the last
      {2, 3, true, 1},   {-1, 3, true, 1},                    // (s + n - 1) mod n from none
      {-1, 1, true, 0},  {0, 1, false, 0}, {0, 1, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << row.selected << "/" << row.count << " shift " << row.shift);
    EXPECT_EQ(SelectionAfterTab(row.selected, row.count, row.shift), row.expected);
  }
}

TEST(BrowserKeyTest, MapsArrowsBorderKeysAndTab) {
  struct Row {
    const char* key;
    bool ctrl, shift;
    KeyCommand expected;
  };
  // Tab expects MoveX and delta 0 only because those are KeyCommand's defaults, and the defaulted
  // == compares every field. The unknown keys expect {}, meaning Kind::None with default fields.
  const Row rows[] = {
      {"ArrowUp", false, false, {Kind::Nudge, Action::MoveY, -10}},
      {"ArrowDown", true, false, {Kind::Nudge, Action::MoveY, 1}},
      {"ArrowLeft", false, false, {Kind::Nudge, Action::MoveX, -10}},
      {"ArrowRight", false, false, {Kind::Nudge, Action::MoveX, 10}},
      {"ArrowUp", false, true, {Kind::Nudge, Action::ResizeHeight, -10}},
      {"ArrowDown", false, true, {Kind::Nudge, Action::ResizeHeight, 10}},
      {"ArrowLeft", true, true, {Kind::Nudge, Action::ResizeWidth, -1}},
      {"ArrowRight", true, true, {Kind::Nudge, Action::ResizeWidth, 1}},
      {"+", true, true, {Kind::Nudge, Action::ResizeBorder, 1}},
      {"-", false, false, {Kind::Nudge, Action::ResizeBorder, -1}},
      {"Tab", false, true, {Kind::CycleSelection, Action::MoveX, 0}},
      {"arrowup", false, false, {}},  // names are case-sensitive
      {"a", true, false, {}},
      {"Enter", false, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.key << " ctrl " << row.ctrl << " shift " << row.shift);
    EXPECT_EQ(MapBrowserKey(row.key, row.ctrl, row.shift), row.expected);
  }
}

TEST(BrowserKeyTest, DescribesModifiersInFixedOrder) {
  // The modifiers always appear in the order Ctrl, Shift, Alt, whatever their combination; with
  // none held, the key name alone is returned.
  EXPECT_EQ(DescribeKey("a", true, false, false), "Ctrl+a");
  EXPECT_EQ(DescribeKey("F1", true, true, true), "Ctrl+Shift+Alt+F1");
  EXPECT_EQ(DescribeKey("x", false, true, true), "Shift+Alt+x");
  EXPECT_EQ(DescribeKey("Enter", false, false, false), "Enter");
}

}  // namespace
}  // namespace orvconfig
