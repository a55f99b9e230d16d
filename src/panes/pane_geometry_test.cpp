/*
 * Checks the pure pane arithmetic declared in pane_geometry.h with table-driven gtest cases, each
 * row worked out to the number it expects. Small helpers build monitors, sum triangle areas and
 * compare colours channel by channel. Summing areas lets band and box meshes be checked by area
 * and extent rather than vertex by vertex. No GL or SDL call is made, so every case runs without a
 * window.
 */
#include "panes/pane_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace orvconfig {
namespace {

// Builds a MonitorInfo through setBounds so the tables can list each monitor in one expression.
MonitorInfo Monitor(int x, int y, int width, int height) {
  MonitorInfo m;
  m.setBounds(x, y, width, height);
  return m;
}

// Sum of the areas of a list of (x, y) triangles.
double TriangleArea(const std::vector<float>& pixels) {
  // Reads complete groups of six floats (three x, y vertices); the i + 5 bound ignores a trailing
  // partial group. Taking the absolute value of the cross product makes the sum independent of
  // winding, so clockwise and counter-clockwise triangles count the same.
  double area = 0;
  for (std::size_t i = 0; i + 5 < pixels.size(); i += 6) {
    const double ax = pixels[i], ay = pixels[i + 1];
    const double bx = pixels[i + 2], by = pixels[i + 3];
    const double cx = pixels[i + 4], cy = pixels[i + 5];
    area += std::abs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2.0;
  }
  return area;
}

// Each channel is compared with float tolerance, since the expected channels come from float
// constants such as 0.45f.
void ExpectColor(const ColorRGBA& actual, const ColorRGBA& expected) {
  EXPECT_FLOAT_EQ(actual.r, expected.r);
  EXPECT_FLOAT_EQ(actual.g, expected.g);
  EXPECT_FLOAT_EQ(actual.b, expected.b);
  EXPECT_FLOAT_EQ(actual.a, expected.a);
}

// The rows probe both sides of each strict boundary: 9.99 is ResizeLeft while 10 is Move, and 190
// and 95 are Move. Points outside the pane, such as (-40, -40) or (300, 50), snap to the nearest
// band's zone.
TEST(HitZoneTest, ZonesOfA200By100Pane) {
  struct Row {
    double x, y;
    DragMode expected;
  };
  // Bands are 10 pixels wide on the left and right, 5 high at the top and bottom.
  const Row rows[] = {
      {5, 2, DragMode::ResizeTopLeft},
      {100, 2, DragMode::ResizeTop},
      {195, 50, DragMode::ResizeRight},
      {190, 50, DragMode::Move},
      {100, 50, DragMode::Move},
      {10, 50, DragMode::Move},
      {9.99, 50, DragMode::ResizeLeft},
      {195, 2, DragMode::ResizeTopRight},
      {5, 97, DragMode::ResizeBottomLeft},
      {195, 97, DragMode::ResizeBottomRight},
      {100, 97, DragMode::ResizeBottom},
      {100, 95, DragMode::Move},
      {100, 5, DragMode::Move},
      {-40, -40, DragMode::ResizeTopLeft},
      {300, 50, DragMode::ResizeRight},
      {100, 150, DragMode::ResizeBottom},
  };
  // SCOPED_TRACE prints the probed point with any failure, since one loop covers every row.
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "(" << row.x << ", " << row.y << ")");
    EXPECT_EQ(HitZone(200, 100, row.x, row.y), row.expected);
  }
}

// The start rectangle spans 100..200 across and 200..280 down. A left drag of 90 would leave a
// width of 10, so the width becomes 30 and x is pulled back to 200 - 30 = 170. A top drag of 70
// likewise gives y = 280 - 30 = 250. The dy of a pure left drag is ignored, and None returns the
// start unchanged.
TEST(DragGeometryTest, EveryModeWithTheMinimumSize) {
  struct Row {
    const char* name;
    DragMode mode;
    int dx, dy;
    PaneRect expected;
  };
  const PaneRect start{100, 200, 100, 80};
  const Row rows[] = {
      {"move", DragMode::Move, -150, 35, {-50, 235, 100, 80}},
      {"left by 90 stops at 30", DragMode::ResizeLeft, 90, 0, {170, 200, 30, 80}},
      {"left further changes nothing", DragMode::ResizeLeft, 200, 0, {170, 200, 30, 80}},
      {"left outward grows", DragMode::ResizeLeft, -20, 9, {80, 200, 120, 80}},
      {"right", DragMode::ResizeRight, 15, 0, {100, 200, 115, 80}},
      {"right below minimum", DragMode::ResizeRight, -90, 0, {100, 200, 30, 80}},
      {"top", DragMode::ResizeTop, 0, 20, {100, 220, 100, 60}},
      {"top below minimum", DragMode::ResizeTop, 0, 70, {100, 250, 100, 30}},
      {"bottom", DragMode::ResizeBottom, 0, -60, {100, 200, 100, 30}},
      {"top-left", DragMode::ResizeTopLeft, 10, -10, {110, 190, 90, 90}},
      {"top-left clamped", DragMode::ResizeTopLeft, 500, 500, {170, 250, 30, 30}},
      {"top-right", DragMode::ResizeTopRight, 10, 10, {100, 210, 110, 70}},
      {"bottom-left", DragMode::ResizeBottomLeft, -10, 10, {90, 200, 110, 90}},
      {"bottom-right", DragMode::ResizeBottomRight, -100, -100, {100, 200, 30, 30}},
      {"none", DragMode::None, 40, 40, {100, 200, 100, 80}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PaneRect r = DragGeometry(row.mode, start, row.dx, row.dy);
    EXPECT_EQ(r.x, row.expected.x);
    EXPECT_EQ(r.y, row.expected.y);
    EXPECT_EQ(r.width, row.expected.width);
    EXPECT_EQ(r.height, row.expected.height);
  }
}

// INT_MAX - 5 moved by +100 and INT_MIN + 5 moved by -100 must clamp at the int limits rather than
// wrap.
TEST(DragGeometryTest, ExtremeDocumentValuesSaturateInsteadOfOverflowing) {
  const PaneRect r =
      DragGeometry(DragMode::Move, PaneRect{INT_MAX - 5, INT_MIN + 5, 100, 100}, 100, -100);
  EXPECT_EQ(r.x, INT_MAX);
  EXPECT_EQ(r.y, INT_MIN);
}

// At intensity 0.45 the lit channels equal 0.45 and alpha stays 1. The rows cover both boundaries
// (±10 is yellow, ±11 is blue) and INT_MIN, which must still land in blue.
TEST(EdgeColorTest, GreenOnTheEdgeYellowWithinTenBlueBeyond) {
  const ColorRGBA green{0, 0.45f, 0, 1}, yellow{0.45f, 0.45f, 0, 1}, blue{0, 0, 0.45f, 1};
  const struct {
    int distance;
    ColorRGBA expected;
  } rows[] = {{0, green}, {1, yellow}, {-1, yellow}, {10, yellow},   {-10, yellow},
              {11, blue}, {-11, blue}, {500, blue},  {INT_MIN, blue}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.distance);
    ExpectColor(EdgeColor(row.distance, 0.45f), row.expected);
  }
}

TEST(ReferenceMonitorTest, LargestOverlapThenNearestCentre) {
  const std::vector<MonitorInfo> two = {Monitor(0, 0, 1920, 1080), Monitor(1920, 0, 1920, 1080)};
  struct Row {
    const char* name;
    std::vector<MonitorInfo> monitors;
    PaneRect pane;
    int expectedX;
    int expectedWidth;
  };
  const Row rows[] = {
      {"mostly on the second", two, {1800, 100, 400, 300}, 1920, 1920},
      {"mostly on the first", two, {1700, 100, 400, 300}, 0, 1920},
      {"equal overlap picks the first", two, {1820, 100, 200, 300}, 0, 1920},
      {"no overlap: nearest centre", two, {4000, 100, 100, 100}, 1920, 1920},
      {"no overlap, equal distance: first", two, {1870, -500, 100, 100}, 0, 1920},
      {"monitor left of the primary",
       {Monitor(-1280, 200, 1280, 1024), Monitor(0, 0, 1920, 1080)},
       {-1000, 300, 200, 200},
       -1280,
       1280},
      {"no monitors", {}, {10, 10, 10, 10}, 0, 1920},
  };
  // x and width together tell which of the monitors, or the fallback, was picked.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PaneRect m = ReferenceMonitor(row.monitors, row.pane);
    EXPECT_EQ(m.x, row.expectedX);
    EXPECT_EQ(m.width, row.expectedWidth);
  }
  // The fallback's y and height complete the check of (0, 0, 1920, 1080).
  const PaneRect fallback = ReferenceMonitor({}, PaneRect{});
  EXPECT_EQ(fallback.y, 0);
  EXPECT_EQ(fallback.height, 1080);
}

// Against one 1920 by 1080 monitor, the 7-short row has right 1920 - 1913 = 7 (yellow), top 3
// (yellow) and bottom 1080 - 503 = 577 (blue). The 7-beyond row has right -7 and bottom 1080 -
// 1090 = -10, both yellow. The last row has left -10 (yellow) and top 0 (green).
TEST(BorderColorsTest, EachEdgeAgainstItsMonitor) {
  const std::vector<MonitorInfo> monitors = {Monitor(0, 0, 1920, 1080)};
  const ColorRGBA green{0, 1, 0, 1}, yellow{1, 1, 0, 1}, blue{0, 0, 1, 1};
  struct Row {
    const char* name;
    PaneRect pane;
    ColorRGBA top, bottom, left, right;
  };
  const Row rows[] = {
      {"right edge on the monitor's", {1720, 0, 200, 1080}, green, green, blue, green},
      {"right edge 7 short", {1713, 3, 200, 500}, yellow, blue, blue, yellow},
      {"right edge 11 short", {1709, 50, 200, 1020}, blue, yellow, blue, blue},
      {"right edge 7 beyond", {1727, 0, 200, 1090}, green, yellow, blue, yellow},
      {"left edge 10 outside", {-10, 0, 100, 100}, green, blue, yellow, blue},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto colors = BorderColors(monitors, row.pane, 1.0f);
    ExpectColor(colors[0], row.top);
    ExpectColor(colors[1], row.bottom);
    ExpectColor(colors[2], row.left);
    ExpectColor(colors[3], row.right);
  }
}

// The pane spans 1900..3200 by 24..1024. It overlaps the first monitor by 20 by 1000 pixels and
// the second by 1280 by 1000, so every edge is measured against the second.
TEST(BorderColorsTest, MeasuresAgainstTheMonitorOverlappedMost) {
  const std::vector<MonitorInfo> monitors = {Monitor(0, 0, 1920, 1080),
                                             Monitor(1920, 0, 1280, 1024)};
  // Mostly on the second monitor, its right edge on that monitor's right edge.
  const auto colors = BorderColors(monitors, PaneRect{1900, 24, 1300, 1000}, 1.0f);
  ExpectColor(colors[1], ColorRGBA{0, 1, 0, 1});  // bottom: 1024 - 1024
  ExpectColor(colors[3], ColorRGBA{0, 1, 0, 1});  // right: 3200 - 3200
  ExpectColor(colors[2], ColorRGBA{0, 0, 1, 1});  // left: 20 outside
}

TEST(PaneClipBoxTest, CutAtTheWindowAndAtThePane) {
  struct Row {
    const char* name;
    int left, top, width, height;
    bool visible;
    PaneRect expected;
  };
  const Row rows[] = {
      {"inside", 10, 20, 100, 50, true, {10, 20, 100, 50}},
      {"past the right and bottom", 950, 700, 100, 200, true, {950, 700, 50, 100}},
      {"past the left keeps the right edge", -100, 10, 200, 50, true, {0, 10, 100, 50}},
      {"past the top keeps the bottom edge", 10, -30, 50, 40, true, {10, 0, 50, 10}},
      {"entirely left", -300, 10, 200, 50, false, {}},
      {"entirely above", 10, -60, 50, 60, false, {}},
      {"entirely right", 1000, 10, 50, 50, false, {}},
      {"entirely below", 10, 800, 50, 50, false, {}},
      {"zero width", 10, 10, 0, 50, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Filling with -1 means that a visible row whose box PaneClipBox did not write fails the
    // comparisons.
    PaneRect clip{-1, -1, -1, -1};
    ASSERT_EQ(PaneClipBox(row.left, row.top, row.width, row.height, 1000, 800, &clip), row.visible);
    if (!row.visible) continue;
    EXPECT_EQ(clip.x, row.expected.x);
    EXPECT_EQ(clip.y, row.expected.y);
    EXPECT_EQ(clip.width, row.expected.width);
    EXPECT_EQ(clip.height, row.expected.height);
  }
}

// A 2:1 picture in a 400 by 400 box fills the width at 400 by 200 and is centred with 100 pixels
// above and below, so top = 20 + 100 = 120. A 4:3 picture in a 1000 by 300 box fills the height at
// 400 wide, leaving 300 on each side.
TEST(FitBackdropTest, KeepsAspectAndCentres) {
  struct Row {
    const char* name;
    EdgeBox inner;
    int pw, ph;
    EdgeBox expected;
  };
  const Row rows[] = {
      {"2:1 in 400x400", {10, 20, 410, 420}, 1024, 512, {10, 120, 410, 320}},
      {"1:2 in 400x400", {0, 0, 400, 400}, 256, 512, {100, 0, 300, 400}},
      {"same aspect fills", {0, 0, 300, 200}, 600, 400, {0, 0, 300, 200}},
      {"4:3 in a wide box", {0, 0, 1000, 300}, 512, 384, {300, 0, 700, 300}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const EdgeBox fit = FitBackdrop(row.inner, row.pw, row.ph);
    EXPECT_NEAR(fit.left, row.expected.left, 1e-3);
    EXPECT_NEAR(fit.top, row.expected.top, 1e-3);
    EXPECT_NEAR(fit.right, row.expected.right, 1e-3);
    EXPECT_NEAR(fit.bottom, row.expected.bottom, 1e-3);
  }
}

TEST(BevelTest, ThicknessAndBandWidth) {
  // 0.005 * 1920 = 9.6 rounds up to 10. 200 gives 1, which is raised to the minimum of 3. 1201
  // gives 6.005, and the ceiling makes it 7.
  EXPECT_EQ(BevelThickness(1920, 1080), 10);
  EXPECT_EQ(BevelThickness(200, 100), 3);
  EXPECT_EQ(BevelThickness(1080, 1920), 10);
  EXPECT_EQ(BevelThickness(1201, 30), 7);

  struct Row {
    const char* name;
    PaneRect pane;
    int border, originX, originY;
    bool drawn;
    EdgeBox box;
    float band;
  };
  // The viewport is 800 by 600. The origin row puts x at 100 - (-100) = 200 and y at 50 - 50 = 0.
  // The 4-wide inner area caps the thickness of 3 at half its width, 2. A zero-size pane takes the
  // viewport's size, where max(3, ceil(4)) = 4. A border of 50 leaves a 100-pixel pane with no
  // inner area.
  const Row rows[] = {
      {"200x100 border 5", {0, 0, 200, 100}, 5, 0, 0, true, {5, 5, 195, 95}, 3},
      {"origin subtracted", {100, 50, 1920, 1080}, 0, -100, 50, true, {200, 0, 2120, 1080}, 10},
      {"inner 4 wide: 2-pixel bands", {0, 0, 40, 200}, 18, 0, 0, true, {18, 18, 22, 182}, 2},
      {"inner 3 high: 1.5", {0, 0, 200, 41}, 19, 0, 0, true, {19, 19, 181, 22}, 1.5f},
      {"negative border counts as 0", {0, 0, 200, 100}, -7, 0, 0, true, {0, 0, 200, 100}, 3},
      {"zero size uses the viewport", {0, 0, 0, 0}, 0, 0, 0, true, {0, 0, 800, 600}, 4},
      {"border eats the pane", {0, 0, 100, 100}, 50, 0, 0, false, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BevelLayout bevel;
    ASSERT_EQ(ComputeBevel(row.pane, row.border, row.originX, row.originY, 800, 600, &bevel),
              row.drawn);
    if (!row.drawn) continue;
    EXPECT_FLOAT_EQ(bevel.box.left, row.box.left);
    EXPECT_FLOAT_EQ(bevel.box.top, row.box.top);
    EXPECT_FLOAT_EQ(bevel.box.right, row.box.right);
    EXPECT_FLOAT_EQ(bevel.box.bottom, row.box.bottom);
    EXPECT_FLOAT_EQ(bevel.band, row.band);
  }
}

TEST(BevelTest, BandsTileTheRingWithMitredCorners) {
  const BevelLayout bevel{EdgeBox{10, 20, 210, 120}, 3};
  const auto bands = BevelTriangles(bevel);
  // Each mitred band is a trapezoid with an outer side of w, an inner side of w - 2v and a depth
  // of v, so its area is (w + w - 2v) / 2 * v.
  const double w = 200, h = 100, v = 3;
  // Top and bottom own (w - v) * v each, left and right (h - v) * v: together the ring.
  EXPECT_NEAR(TriangleArea(bands[0]), (w - v) * v, 1e-3);
  EXPECT_NEAR(TriangleArea(bands[1]), (w - v) * v, 1e-3);
  EXPECT_NEAR(TriangleArea(bands[2]), (h - v) * v, 1e-3);
  EXPECT_NEAR(TriangleArea(bands[3]), (h - v) * v, 1e-3);
  EXPECT_NEAR(TriangleArea(bands[0]) + TriangleArea(bands[1]) + TriangleArea(bands[2]) +
                  TriangleArea(bands[3]),
              w * h - (w - 2 * v) * (h - 2 * v), 1e-3);
  // Each band stays on its own side of the box.
  const struct {
    std::size_t band;
    bool horizontal;
    float lo, hi;
  } sides[] = {{0, true, 20, 23}, {1, true, 117, 120}, {2, false, 10, 13}, {3, false, 207, 210}};
  // Checks each vertex's y (top and bottom bands) or x (left and right bands) against the 3-pixel
  // strip at its edge, for example 207..210 for the right band.
  for (const auto& side : sides) {
    SCOPED_TRACE(side.band);
    for (std::size_t i = 0; i < bands[side.band].size(); i += 2) {
      const float c = side.horizontal ? bands[side.band][i + 1] : bands[side.band][i];
      EXPECT_GE(c, side.lo);
      EXPECT_LE(c, side.hi);
    }
  }
}

// The expected values trace a 400 by 300 pane with border 4 at origin (50, 20). Box height 90 is
// 0.3 of 300, padding 7.2 is 0.08 of 90 and radius 4.5 is 0.05 of 90. The box sits 10 pixels in
// from the inner left and bottom edges, so its left is 100 - 50 + 4 + 10 = 64.
TEST(HelpBoxTest, LayoutOfA400By300Pane) {
  const HelpBoxLayout layout = ComputeHelpBox(PaneRect{100, 200, 400, 300}, 4, 50, 20, 1000);
  EXPECT_FLOAT_EQ(layout.boxHeight, 90);
  EXPECT_FLOAT_EQ(layout.padding, 7.2f);
  // Line height is 0.9 of a fifth of what is left after two paddings. The first baseline sits one
  // line height below the top padding, and the other four follow 1.1 line heights apart, hence 4.4
  // from first to last.
  EXPECT_NEAR(layout.lineHeight, (90 - 14.4) / 5 * 0.9, 1e-4);
  EXPECT_NEAR(layout.lineAdvance, 1.1 * layout.lineHeight, 1e-4);
  EXPECT_FLOAT_EQ(layout.radius, 4.5f);
  EXPECT_FLOAT_EQ(layout.box.left, 100 - 50 + 4 + 10);
  EXPECT_FLOAT_EQ(layout.box.bottom, 200 - 20 + 300 - 4 - 10);
  EXPECT_FLOAT_EQ(layout.box.top, layout.box.bottom - 90);
  EXPECT_NEAR(layout.box.right, layout.box.left + 18 * 0.55 * layout.lineHeight + 14.4, 1e-3);
  ASSERT_EQ(layout.baselines.size(), 5u);
  EXPECT_NEAR(layout.baselines[0], layout.box.top + 7.2 + layout.lineHeight, 1e-3);
  EXPECT_NEAR(layout.baselines[4] - layout.baselines[0], 4.4 * layout.lineHeight, 1e-3);

  // A height below 1 stands for the viewport's.
  EXPECT_FLOAT_EQ(ComputeHelpBox(PaneRect{0, 0, 100, 0}, 0, 0, 0, 1000).boxHeight, 300);
}

TEST(HelpBoxTest, AllFiveLinesFitEveryBoxHeight) {
  // Heights from 1 to 100000, with the pane and origin far from zero, must still keep all five
  // baselines inside the box and above its bottom padding.
  for (int height : {1, 2, 3, 7, 10, 33, 100, 317, 1080, 2160, 4321, 100000}) {
    SCOPED_TRACE(height);
    const HelpBoxLayout layout =
        ComputeHelpBox(PaneRect{-3000, 5000, 500, height}, 7, -2000, 1000, 1080);
    ASSERT_EQ(layout.baselines.size(), kHelpLines.size());
    EXPECT_LE(layout.baselines.back(), layout.box.bottom - layout.padding);
    EXPECT_GT(layout.baselines.front(), layout.box.top);
  }
}

TEST(HelpBoxTest, FillIsARoundedRectangleAndOutlineARing) {
  // A 600 by 400 pane at the origin with no border.
  const HelpBoxLayout layout = ComputeHelpBox(PaneRect{0, 0, 600, 400}, 0, 0, 0, 1000);
  const double w = layout.box.right - layout.box.left;
  const double h = layout.box.bottom - layout.box.top;
  const double r = layout.radius;
  const double pi = std::acos(-1.0);
  // Eight-segment fans fall slightly short of the true quarter circles.
  EXPECT_NEAR(TriangleArea(HelpBoxFillTriangles(layout)), w * h - (4 - pi) * r * r, 0.05 * r * r);
  // The ring is four straight strips 2 pixels thick between the corners, 2 * (w - 2r) * 2 + 2 * (h
  // - 2r) * 2, plus four quarter annuli that together make one annulus of radii r and r - 2.
  const double ring = 2 * (w - 2 * r) * 2 + 2 * (h - 2 * r) * 2 + pi * (r * r - (r - 2) * (r - 2));
  EXPECT_NEAR(TriangleArea(HelpBoxOutlineTriangles(layout)), ring, 0.05 * r * r);
  const std::vector<float> fill = HelpBoxFillTriangles(layout);
  // Every fill vertex must stay within the box, allowing 1e-3 for float rounding.
  for (std::size_t i = 0; i + 1 < fill.size(); i += 2) {
    EXPECT_GE(fill[i], layout.box.left - 1e-3);
    EXPECT_LE(fill[i], layout.box.right + 1e-3);
    EXPECT_GE(fill[i + 1], layout.box.top - 1e-3);
    EXPECT_LE(fill[i + 1], layout.box.bottom + 1e-3);
  }
}

}  // namespace
}  // namespace orvconfig
