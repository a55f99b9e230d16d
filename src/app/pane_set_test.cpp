/*
 * Checks RebuildPanes and RouteMouseEvent against the shared shell fixture. Rebuild tests compare
 * the panes with the document's windows, in order. They cover copying, emptying and the failure
 * path without a primary monitor. Routing tests use three panes, two of them overlapping, and
 * follow clicks, drags and releases through Selected, IsDragging and the pane and document
 * rectangles.
 */
#include "app/pane_set.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_test_fixture.h"

namespace orvconfig::app {
namespace {

using testing::Rect;

class PaneSetTest : public testing::ShellTest {};

TEST_F(PaneSetTest, RebuildMirrorsTheDocumentInOrder) {
  // The second window starts at a negative x, so an origin left of the desktop is carried over
  // unchanged.
  const std::vector<Rect> windows = {{100, 100, 200, 200}, {-50, 20, 300, 150}, {600, 100, 80, 90}};
  ResetDocument(windows);
  ASSERT_EQ(RebuildPanes(&app_), AppResult::Continue);
  ASSERT_EQ(app_.panes.size(), 3u);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(i);
    // Pane i must stand for spec i, in the document's order.
    EXPECT_EQ(app_.panes[i].specIndex(), i);
    EXPECT_TRUE(app_.panes[i].active());
    EXPECT_EQ(PaneRect(app_.panes[i]), windows[i]);
  }
  // The panes hold copies: the document can change without them.
  SetDocumentWindow(0, {1, 2, 30, 40});
  // The pane keeps its earlier rectangle, which shows that it holds a copy rather than a view into
  // the document.
  EXPECT_EQ(PaneRect(app_.panes[0]), windows[0]);

  // A rebuild replaces every pane; an empty document gives an empty set.
  ResetDocument({});
  EXPECT_EQ(RebuildPanes(&app_), AppResult::Continue);
  EXPECT_TRUE(app_.panes.empty());
}

TEST_F(PaneSetTest, RebuildWithoutAPrimaryMonitorFailsAndLeavesNoPanes) {
  const struct {
    const ScreenType* type;
    std::string name;
  } cases[] = {{ScreenType::ForIndex(0), std::string(ScreenType::ForIndex(0)->displayName())},
               {nullptr, "Unnamed Window"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ResetDocument({{0, 0, 100, 100}});
    {
      std::unique_lock lock(state_->mutex());
      // Spec 0 is swapped for one with a named type, or none, to check both names used in the
      // failure log line.
      state_->config().windowSpecs()[0] = Spec({0, 0, 100, 100}, row.type);
    }
    // The largest uint64_t value, beyond any monitor count, so RebuildPanes gets no primary
    // monitor.
    app_.primaryMonitorIndex = static_cast<uint64_t>(-1);
    log_.Clear();
    EXPECT_EQ(RebuildPanes(&app_), AppResult::Failure);
    EXPECT_TRUE(app_.panes.empty());
    EXPECT_TRUE(log_.Has(Level::err, "Failed to create pane: " + row.name));
  }
}

class PaneRoutingTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Panes 0 and 1 overlap in (200..300, 200..300); pane 2 stands apart.
    ResetDocument({{100, 100, 200, 200}, {200, 200, 200, 200}, {600, 100, 200, 200}});
    ASSERT_EQ(RebuildPanes(&app_), AppResult::Continue);
  }

  void Route(const SDL_Event& event, int x, int y) { RouteMouseEvent(&app_, event, x, y); }
};

TEST_F(PaneRoutingTest, AClickGoesToTheTopmostPaneUnderTheMouse) {
  // (250, 250) lies in both pane 0 and pane 1; pane 1 is later in the list, so it is topmost and
  // is chosen.
  Route(Button(SDL_MOUSEBUTTONDOWN, 250, 250), 250, 250);
  EXPECT_EQ(Selected(), 1);
  Route(Button(SDL_MOUSEBUTTONUP, 250, 250), 250, 250);

  // (150, 150) lies only in pane 0.
  Route(Button(SDL_MOUSEBUTTONDOWN, 150, 150), 150, 150);
  EXPECT_EQ(Selected(), 0);
  Route(Button(SDL_MOUSEBUTTONUP, 150, 150), 150, 150);

  // Where no pane is, nothing changes.
  Route(Button(SDL_MOUSEBUTTONDOWN, 900, 600), 900, 600);
  EXPECT_EQ(Selected(), 0);
  for (const ORV_Window& pane : app_.panes) EXPECT_FALSE(pane.IsDragging());
}

TEST_F(PaneRoutingTest, ADraggedPaneCapturesTheMouseUntilRelease) {
  // The press on pane 0 starts its drag, which makes pane 0 capture the later events.
  Route(Button(SDL_MOUSEBUTTONDOWN, 150, 150), 150, 150);
  ASSERT_TRUE(app_.panes[0].IsDragging());
  EXPECT_EQ(Selected(), 0);

  // Over pane 2, the motion still moves pane 0.
  Route(Motion(700, 200), 700, 200);
  // The pointer moved from (150, 150) to (700, 200), a shift of (550, 50). Pane 0's origin goes
  // from (100, 100) to (650, 150), and the document's window is updated to match.
  EXPECT_EQ(PaneRect(app_.panes[0]), (Rect{650, 150, 200, 200}));
  EXPECT_EQ(DocumentWindow(0), (Rect{650, 150, 200, 200}));
  EXPECT_EQ(PaneRect(app_.panes[2]), (Rect{600, 100, 200, 200}));

  // Releasing over pane 2 (and over the moved pane 0) ends pane 0's drag; pane 2 is not selected.
  Route(Button(SDL_MOUSEBUTTONUP, 700, 200), 700, 200);
  EXPECT_FALSE(app_.panes[0].IsDragging());
  EXPECT_FALSE(app_.panes[2].IsDragging());
  // Releasing over pane 2 neither selects it nor starts a drag there.
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(DocumentWindow(2), (Rect{600, 100, 200, 200}));
}

TEST_F(PaneRoutingTest, WithoutPanesMouseEventsAreIgnored) {
  ResetDocument({});
  ASSERT_EQ(RebuildPanes(&app_), AppResult::Continue);
  Route(Button(SDL_MOUSEBUTTONDOWN, 150, 150), 150, 150);
  // With no panes, the press reaches nothing and Selected stays -1.
  EXPECT_EQ(Selected(), -1);
}

}  // namespace
}  // namespace orvconfig::app
