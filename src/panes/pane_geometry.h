#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/orv_config_state.h"

// The arithmetic of a placement pane, free of SDL and GL: hit zones, drag geometry, edge colours,
// the reference monitor, clip box, backdrop fit, bevel and help-box layout. All positions are
// desktop pixels unless a name says "window" (window pixels: desktop pixels minus the background
// window's origin, y downward). Pure functions: thread-safe.

namespace orvconfig {

// The drag under way on a pane, or the zone under the mouse.
enum class DragMode : int32_t {
  None = 0,
  Move = 1,
  ResizeTopLeft = 2,
  ResizeTopRight = 3,
  ResizeBottomLeft = 4,
  ResizeBottomRight = 5,
  ResizeTop = 6,
  ResizeBottom = 7,
  ResizeLeft = 8,
  ResizeRight = 9,
};

// A colour with float channels in 0..1.
struct ColorRGBA {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// An integer rectangle: position and size.
struct PaneRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A float rectangle by its edges (left, top, right, bottom).
struct EdgeBox {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// Smallest width and height a mouse drag leaves a pane with.
inline constexpr int kMinPaneSize = 30;

// Zone of a position relative to a width x height pane's top-left corner: edge bands of 5 % of
// the size (strict comparisons), corners before edges, Move inside. Positions outside the pane
// fall into the nearest band's zone.
DragMode HitZone(double width, double height, double localX, double localY);

// Geometry after dragging by (dx, dy) from `start` in `mode`. A dragged edge stops at
// kMinPaneSize while the opposite edge stays put; Move is not limited. None returns `start`.
PaneRect DragGeometry(DragMode mode, const PaneRect& start, int dx, int dy);

// 0: green (0, k, 0, 1); -10..10 otherwise: yellow (k, k, 0, 1); else blue (0, 0, k, 1).
ColorRGBA EdgeColor(int distance, float intensity);

// The monitor a pane's edges are measured against: the one overlapping the pane with the largest
// area (first wins a tie); with no overlap, the one whose centre is nearest the pane's centre
// (first wins a tie); with no monitors, (0, 0, 1920, 1080).
PaneRect ReferenceMonitor(const std::vector<MonitorInfo>& monitors, const PaneRect& pane);

// Distances from the pane's edges to the monitor's, positive inside: top, bottom, left, right.
std::array<int, 4> EdgeDistances(const PaneRect& monitor, const PaneRect& pane);

// Colours of the pane's top, bottom, left and right edges against `monitors`.
std::array<ColorRGBA, 4> BorderColors(const std::vector<MonitorInfo>& monitors,
                                      const PaneRect& pane, float intensity);

// The scissor box of a pane at window position (left, top) sized width x height in a
// viewportWidth x viewportHeight window, in window pixels (y downward). Empty (false) when less
// than one pixel of it is left.
bool PaneClipBox(int64_t left, int64_t top, int width, int height, int viewportWidth,
                 int viewportHeight, PaneRect* clip);

// A picture of pictureWidth x pictureHeight fitted into `inner` keeping its aspect, centred.
EdgeBox FitBackdrop(const EdgeBox& inner, int pictureWidth, int pictureHeight);

// The bevel band inside a pane's inner area, in window pixels.
struct BevelLayout {
  EdgeBox box;     // the inner area the band runs along
  float band = 0;  // band width, at most half of the box's width and height
};

// Thickness of the bevel for a pane of this size: max(3, ceil(0.005 * max(width, height))).
int BevelThickness(int width, int height);

// The band of a pane with `pane` geometry and `border`, drawn in a window at desktop
// (originX, originY). A non-positive width or height stands for the viewport's. False when the
// inner area is empty.
bool ComputeBevel(const PaneRect& pane, int border, int originX, int originY, int viewportWidth,
                  int viewportHeight, BevelLayout* bevel);

// The four mitred bands as triangles in window pixels (x, y pairs), in the order top, bottom,
// left, right.
std::array<std::vector<float>, 4> BevelTriangles(const BevelLayout& bevel);

// The help box in the lower-left corner of the selected pane, in window pixels.
struct HelpBoxLayout {
  float boxHeight = 0;   // bh
  float padding = 0;     // p
  float lineHeight = 0;  // lh, also the text height
  float lineAdvance = 0;
  float radius = 0;              // corner radius
  EdgeBox box;                   // BL, BT, BR, BB
  std::vector<float> baselines;  // one per line that fits, top first
};

// The five lines the help box lists.
inline constexpr std::array<const char*, 5> kHelpLines = {"Tab: Cycle window", "Arrow keys: Move",
                                                          "Shift+Arrows: Resize",
                                                          "Ctrl: Fine adjust", "+/-: Border inset"};

// Layout for a pane with `pane` geometry and `border` (a height below 1 stands for the
// viewport's) in a window at desktop (originX, originY).
HelpBoxLayout ComputeHelpBox(const PaneRect& pane, int border, int originX, int originY,
                             int viewportHeight);

// The box's fill (rounded rectangle) and its 2-pixel outline, as triangles in window pixels.
std::vector<float> HelpBoxFillTriangles(const HelpBoxLayout& layout);
std::vector<float> HelpBoxOutlineTriangles(const HelpBoxLayout& layout);

}  // namespace orvconfig
