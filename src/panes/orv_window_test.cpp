// Pane behaviour that needs neither a display nor the shared state. Input handling and drawing
// are tested against a real window in tests/gui.
#include "panes/orv_window.h"

#include <gtest/gtest.h>

#include <utility>

namespace orvconfig {
namespace {

// Only the four geometry values vary between tests; the other constructor arguments stay fixed.
WindowSpec Spec(int x, int y, int width, int height) {
  return WindowSpec(ScreenType::ForIndex(0), x, y, width, height, 0, std::nullopt, false);
}

class PaneTest : public testing::Test {
 protected:
  // Each test starts from a pane at (-50, 20), 200x100, mirroring document index 3; only the
  // monitor's address is checked.
  void SetUp() override { ASSERT_TRUE(pane_.CreateDisplay(&monitor_, Spec(-50, 20, 200, 100), 3)); }
  MonitorInfo monitor_;
  ORV_Window pane_;
};

TEST_F(PaneTest, ContainsPointIncludesLeftAndTopEdgesOnly) {
  // The right edge is -50 + 200 = 150 and the bottom 20 + 100 = 120; both are outside, while x -50
  // and y 20 are inside.
  const struct {
    double x, y;
    bool inside;
  } rows[] = {{-50, 20, true},   {149.999, 119.999, true}, {150, 20, false},
              {-50, 120, false}, {-50.001, 50, false},     {0, 19.999, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "(" << row.x << ", " << row.y << ")");
    EXPECT_EQ(pane_.ContainsPoint(row.x, row.y), row.inside);
  }
}

TEST_F(PaneTest, QueriesFollowTheSpec) {
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(pane_.GetBounds(x, y, w, h));
  EXPECT_EQ(x, -50);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(pane_.specIndex(), 3u);
  EXPECT_TRUE(pane_.active());
  EXPECT_FALSE(pane_.IsDragging());
  // Local (5, 2) lies in the 10-pixel left band (5% of 200) and the 5-pixel top band (5% of 100),
  // so the corner wins.
  EXPECT_EQ(pane_.GetDragModeForMousePos(5, 2), DragMode::ResizeTopLeft);

  WindowSpec moved = Spec(7, 8, 300, 40);
  moved.setBorder(6);
  // UpdateGeometry copies the whole spec, so the border follows along with position and size.
  pane_.UpdateGeometry(moved);
  ASSERT_TRUE(pane_.GetBounds(x, y, w, h));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(h, 40);
  EXPECT_EQ(pane_.spec()->border(), 6);
}

TEST_F(PaneTest, DestroyEmptiesThePaneAndIsRepeatable) {
  pane_.Destroy();
  // A second call must not free the cursors again.
  pane_.Destroy();
  // Marker values show that a failing GetBounds writes nothing.
  int x = 1, y = 2, w = 3, h = 4;
  EXPECT_FALSE(pane_.GetBounds(x, y, w, h));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(h, 4);
  EXPECT_FALSE(pane_.ContainsPoint(0, 50));
  EXPECT_FALSE(pane_.active());
  EXPECT_EQ(pane_.specIndex(), static_cast<std::size_t>(-1));
  EXPECT_EQ(pane_.GetDragModeForMousePos(100, 50), DragMode::None);

  // Updating an Empty pane must not bring a spec back.
  pane_.UpdateGeometry(Spec(0, 0, 10, 10));
  EXPECT_FALSE(pane_.spec().has_value());
}

TEST_F(PaneTest, CreateDisplayWithoutMonitorChangesNothing) {
  EXPECT_FALSE(pane_.CreateDisplay(nullptr, Spec(0, 0, 10, 10), 9));
  EXPECT_EQ(pane_.specIndex(), 3u);
  EXPECT_EQ(pane_.spec()->x(), -50);

  ORV_Window empty;
  EXPECT_FALSE(empty.CreateDisplay(nullptr, Spec(0, 0, 10, 10), 0));
  EXPECT_FALSE(empty.spec().has_value());
  EXPECT_FALSE(empty.active());
}

TEST_F(PaneTest, MovingLeavesTheSourceEmpty) {
  ORV_Window moved(std::move(pane_));
  EXPECT_TRUE(moved.active());
  EXPECT_EQ(moved.specIndex(), 3u);
  EXPECT_FALSE(pane_.active());
  EXPECT_FALSE(pane_.spec().has_value());

  // Growing the vector relocates its elements through the noexcept move constructor; the moved
  // pane's spec must survive it.
  std::vector<ORV_Window> panes;
  panes.push_back(std::move(moved));
  panes.emplace_back();
  panes.emplace_back();
  EXPECT_EQ(panes[0].spec()->width(), 200);
}

TEST(PaneEventTest, AnEmptyPaneIgnoresEvents) {
  ORV_Window pane;
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  // With no spec or index the press is dropped, so no drag starts.
  pane.HandleEvent(event);
  EXPECT_FALSE(pane.IsDragging());
}

}  // namespace
}  // namespace orvconfig
