/*
 * Checks that WindowSpec keeps constructor and setter values exactly as given, derives its header
 * and subheader from type, page and screen-only flag, and rebuilds them only through the label
 * setters. It also checks that copies carry independent labels and that keyboard nudges move,
 * resize, clamp and saturate as specified. Windows are built through ForIndex with catalogue
 * indices, so a wrong index turns into a window without a type.
 */
#include "model/windowspec.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace orvconfig {
namespace {

using Action = WindowSpec::KeyboardAction;

// Catalogue positions: 0 Left PFD, 5 SD, 6 MCDU 1, 7 MCDU 2, 18 DDRMI.
constexpr int kLeftPfd = 0;
constexpr int kSd = 5;
constexpr int kMcdu1 = 6;
constexpr int kMcdu2 = 7;
constexpr int kDdrmi = 18;

// Fixed geometry (10, 20, 300x200, border 5). Passing -1 makes ForIndex return null, giving a
// window with no type.
WindowSpec Make(int type_index, std::optional<SdPage> page = std::nullopt,
                bool screen_only = false) {
  return WindowSpec(ScreenType::ForIndex(type_index), 10, 20, 300, 200, 5, page, screen_only);
}

TEST(WindowSpecTest, ConstructorStoresValuesUnchanged) {
  // Negative width and border, zero height and the non-page 13 are all stored as given, with no
  // clamping or validation.
  const WindowSpec spec(ScreenType::ForIndex(kLeftPfd), -1920, -5, -10, 0, -3,
                        static_cast<SdPage>(13), true);
  EXPECT_EQ(spec.screenType(), ScreenType::ForIndex(kLeftPfd));
  EXPECT_EQ(spec.x(), -1920);
  EXPECT_EQ(spec.y(), -5);
  EXPECT_EQ(spec.width(), -10);
  EXPECT_EQ(spec.height(), 0);
  EXPECT_EQ(spec.border(), -3);
  EXPECT_EQ(spec.sdpage(), static_cast<SdPage>(13));
  EXPECT_TRUE(spec.screenOnly());
}

TEST(WindowSpecTest, LabelsFromTypePageAndScreenOnly) {
  struct Row {
    const char* name;
    int type_index;  // -1 for a window without a type.
    std::optional<SdPage> page;
    bool screen_only;
    const char* header;
    const char* subheader;
  };
  // Left PFD and DDRMI differ in the screen-only choice: the flag is kept on both, but only DDRMI
  // turns it into a label.
  const Row rows[] = {
      {"no type", -1, SdPage::Engine, true, "", ""},
      {"Left PFD", kLeftPfd, std::nullopt, false, "Left PFD", ""},
      {"Left PFD keeps flag without label", kLeftPfd, std::nullopt, true, "Left PFD", ""},
      {"SD with page", kSd, SdPage::Hydraulic, false, "SD", "Hydraulic"},
      {"SD following the simulator", kSd, SdPage::AsInXPlane, false, "SD", "As in X-Plane"},
      {"SD without page", kSd, std::nullopt, true, "SD", ""},
      {"SD with page outside the table", kSd, static_cast<SdPage>(13), false, "SD", ""},
      {"MCDU full device", kMcdu2, std::nullopt, false, "MCDU 2", "Full device"},
      {"MCDU screen content", kMcdu1, std::nullopt, true, "MCDU 1", "Screen content"},
      {"MCDU ignores a page", kMcdu1, SdPage::Engine, false, "MCDU 1", "Full device"},
      {"DDRMI screen content", kDdrmi, std::nullopt, true, "DDRMI", "Screen content"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const WindowSpec spec = Make(row.type_index, row.page, row.screen_only);
    EXPECT_EQ(spec.getWindowHeader(), row.header);
    EXPECT_EQ(spec.getWindowSubheader(), row.subheader);
    // The flag is stored whatever the type, even where no label shows it.
    EXPECT_EQ(spec.screenOnly(), row.screen_only);
  }
}

TEST(WindowSpecTest, LabelSettersRefreshLabels) {
  WindowSpec spec = Make(kMcdu1);
  EXPECT_EQ(spec.getWindowSubheader(), "Full device");
  spec.setScreenOnly(true);
  EXPECT_EQ(spec.getWindowSubheader(), "Screen content");

  // Switching to SD drops the MCDU label; with no page set yet, the subheader becomes empty.
  spec.setScreenType(ScreenType::ForIndex(kSd));
  EXPECT_EQ(spec.getWindowHeader(), "SD");
  EXPECT_EQ(spec.getWindowSubheader(), "");
  spec.setSdPage(SdPage::ElectricalDc);
  EXPECT_EQ(spec.getWindowSubheader(), "Electrical (DC)");
  spec.setSdPage(std::nullopt);
  EXPECT_EQ(spec.getWindowSubheader(), "");

  // A null type clears both labels, so panes draw nothing for an unknown type.
  spec.setScreenType(nullptr);
  EXPECT_EQ(spec.getWindowHeader(), "");
  EXPECT_EQ(spec.getWindowSubheader(), "");
}

TEST(WindowSpecTest, CopyCarriesLabels) {
  const WindowSpec original = Make(kSd, SdPage::Fuel);
  // The labels are std::string members copied by value, so changing the copy must leave the
  // original's subheader untouched.
  WindowSpec copy = original;
  EXPECT_EQ(copy.getWindowHeader(), "SD");
  EXPECT_EQ(copy.getWindowSubheader(), "Fuel");
  copy.setSdPage(SdPage::Apu);
  EXPECT_EQ(original.getWindowSubheader(), "Fuel");
  EXPECT_EQ(copy.getWindowSubheader(), "APU");
}

TEST(WindowSpecTest, PlainSettersAcceptAnyValue) {
  WindowSpec spec = Make(kLeftPfd);
  // None of these rebuild labels or apply the keyboard minimums.
  spec.setX(-7);
  spec.setY(-8);
  spec.setWidth(5);
  spec.setHeight(0);
  spec.setBorder(-1);
  EXPECT_EQ(spec.x(), -7);
  EXPECT_EQ(spec.y(), -8);
  EXPECT_EQ(spec.width(), 5);
  EXPECT_EQ(spec.height(), 0);
  EXPECT_EQ(spec.border(), -1);
}

TEST(WindowSpecTest, KeyboardActions) {
  struct Geometry {
    int x, y, width, height, border;
  };
  struct Row {
    const char* name;
    Geometry start;
    Action action;
    int delta;
    Geometry expected;
  };
  // Border starts at 0, so any negative border nudge tests the lower limit.
  const Geometry g{10, 20, 100, 80, 0};
  // "width below 30 grows to 30" shows the minimum applies even when the nudge is positive: 5 + 1
  // = 6, raised to 30.
  const Row rows[] = {
      {"move right", g, Action::MoveX, 10, {20, 20, 100, 80, 0}},
      {"move far left", g, Action::MoveX, -5000, {-4990, 20, 100, 80, 0}},
      {"move up by one", g, Action::MoveY, -1, {10, 19, 100, 80, 0}},
      {"move down far", g, Action::MoveY, 3000, {10, 3020, 100, 80, 0}},
      {"widen", g, Action::ResizeWidth, 10, {10, 20, 110, 80, 0}},
      {"width stops at 30", g, Action::ResizeWidth, -1000, {10, 20, 30, 80, 0}},
      {"width reaching 30 exactly", g, Action::ResizeWidth, -70, {10, 20, 30, 80, 0}},
      {"width below 30 grows to 30", {0, 0, 5, 5, 0}, Action::ResizeWidth, 1, {0, 0, 30, 5, 0}},
      {"height stops at 30", g, Action::ResizeHeight, -60, {10, 20, 100, 30, 0}},
      {"taller", g, Action::ResizeHeight, 1, {10, 20, 100, 81, 0}},
      {"border grows", g, Action::ResizeBorder, 1, {10, 20, 100, 80, 1}},
      {"border stops at 0", g, Action::ResizeBorder, -1, {10, 20, 100, 80, 0}},
      {"negative border rises to 0",
       {0, 0, 40, 40, -5},
       Action::ResizeBorder,
       1,
       {0, 0, 40, 40, 0}},
      {"unknown action", g, static_cast<Action>(5), 10, g},
      {"negative action value", g, static_cast<Action>(-1), 10, g},
      {"x at the top of int stays there",
       {INT_MAX, 0, 40, 40, 0},
       Action::MoveX,
       10,
       {INT_MAX, 0, 40, 40, 0}},
      {"y at the bottom of int stays there",
       {0, INT_MIN, 40, 40, 0},
       Action::MoveY,
       -10,
       {0, INT_MIN, 40, 40, 0}},
      {"width at the top of int stays there",
       {0, 0, INT_MAX, 40, 0},
       Action::ResizeWidth,
       1,
       {0, 0, INT_MAX, 40, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // MCDU 1 with screen-only false gives the known labels "MCDU 1" and "Full device", which must
    // survive every nudge.
    WindowSpec spec(ScreenType::ForIndex(kMcdu1), row.start.x, row.start.y, row.start.width,
                    row.start.height, row.start.border, std::nullopt, false);
    spec.applyKeyboardAction(row.action, row.delta);
    EXPECT_EQ(spec.x(), row.expected.x);
    EXPECT_EQ(spec.y(), row.expected.y);
    EXPECT_EQ(spec.width(), row.expected.width);
    EXPECT_EQ(spec.height(), row.expected.height);
    EXPECT_EQ(spec.border(), row.expected.border);
    EXPECT_EQ(spec.getWindowHeader(), "MCDU 1");
    EXPECT_EQ(spec.getWindowSubheader(), "Full device");
  }
}

}  // namespace
}  // namespace orvconfig
