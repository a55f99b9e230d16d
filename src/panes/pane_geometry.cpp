/*
 * Pure geometry for panes, free of SDL and GL calls: hit zones and drag results for mouse editing,
 * the reference monitor and edge colours for the border, clipping, backdrop fitting, bevel bands
 * and the rounded help box. Integer sums of document positions and sizes are formed in 64 bits and
 * saturated back to int. Mesh builders append flat x, y float pairs in window pixels, two
 * triangles per rectangle. ComputeBevel's result feeds BevelTriangles, and ComputeHelpBox's result
 * feeds the help-box fill and outline builders.
 */
#include "panes/pane_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvconfig {

namespace {

// Document values are stored unchecked, so sums of positions and sizes are formed in 64 bits and
// brought back into int range instead of overflowing.
int Saturate(int64_t value) {
  // Example: 2147483600 plus 100 comes back as 2147483647.
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void AppendRect(std::vector<float>& out, float x0, float y0, float x1, float y1) {
  // Two triangles, (x0,y0)-(x1,y0)-(x1,y1) and (x0,y0)-(x1,y1)-(x0,y1), twelve floats.
  out.insert(out.end(), {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
}

void AppendTriangle(std::vector<float>& out, float x1, float y1, float x2, float y2, float x3,
                    float y3) {
  out.insert(out.end(), {x1, y1, x2, y2, x3, y3});
}

// Arc points of a quarter circle: angles i * pi/16 for i = 0..8, turned by `rotation`, in window
// pixels (y downward, so angle 0..pi/2 sweeps right to down).
constexpr int kArcSegments = 8;
constexpr float kQuarterTurn = 1.5708f;

float ArcX(float cx, float radius, int i, float rotation) {
  return cx + radius * std::cos(static_cast<float>(i) * 0.125f * kQuarterTurn + rotation);
}
float ArcY(float cy, float radius, int i, float rotation) {
  return cy + radius * std::sin(static_cast<float>(i) * 0.125f * kQuarterTurn + rotation);
}

struct Corner {
  float cx;
  float cy;
  float rotation;
};

// Inner corner points of the rounded box with the turn of each corner's quarter circle.
std::array<Corner, 4> RoundedCorners(const HelpBoxLayout& layout) {
  const EdgeBox& b = layout.box;
  const float r = layout.radius;
  constexpr float kPi = 3.14159265f;
  // Each rotation aims its arc outward: top-left sweeps from left to up, top-right from up to
  // right, bottom-left from down to left, bottom-right from right to down.
  return {Corner{b.left + r, b.top + r, kPi}, Corner{b.right - r, b.top + r, 1.5f * kPi},
          Corner{b.left + r, b.bottom - r, 0.5f * kPi}, Corner{b.right - r, b.bottom - r, 0.0f}};
}

}  // namespace

// Edge bands are 5% of each size, 10 pixels for width 200; corners are tested before sides, so a
// point in two bands gets the diagonal. Right and bottom need strictly more than size minus band,
// and points outside the pane still fall into a band.
DragMode HitZone(double width, double height, double localX, double localY) {
  const double ex = 0.05 * width;
  const double ey = 0.05 * height;
  const bool left = localX < ex;
  const bool right = localX > width - ex;
  const bool top = localY < ey;
  const bool bottom = localY > height - ey;
  if (top && left) return DragMode::ResizeTopLeft;
  if (top && right) return DragMode::ResizeTopRight;
  if (bottom && left) return DragMode::ResizeBottomLeft;
  if (bottom && right) return DragMode::ResizeBottomRight;
  if (top) return DragMode::ResizeTop;
  if (bottom) return DragMode::ResizeBottom;
  if (left) return DragMode::ResizeLeft;
  if (right) return DragMode::ResizeRight;
  return DragMode::Move;
}

// Every mode starts from the press-time rectangle plus the total travel. A left or top drag sets
// the clamped size first and derives x or y from it, so the opposite edge stays put: x 100, width
// 200, ResizeLeft with dx 50 gives width 150 and x 150, right edge still 300, when 150 is not
// below kMinPaneSize.
PaneRect DragGeometry(DragMode mode, const PaneRect& start, int dx, int dy) {
  const int64_t x0 = start.x;
  const int64_t y0 = start.y;
  const int64_t w0 = start.width;
  const int64_t h0 = start.height;
  const int64_t kMin = kMinPaneSize;
  // Sizes when the left or top edge is dragged (the opposite edge stays) and when the right or
  // bottom edge is dragged.
  const int64_t wFromLeft = std::max(kMin, w0 - dx);
  const int64_t hFromTop = std::max(kMin, h0 - dy);
  const int64_t wFromRight = std::max(kMin, w0 + dx);
  const int64_t hFromBottom = std::max(kMin, h0 + dy);
  // Starting from the press-time values, None and the axes a mode leaves alone come back
  // unchanged.
  int64_t x = x0, y = y0, w = w0, h = h0;
  switch (mode) {
    case DragMode::Move:
      x = x0 + dx;
      y = y0 + dy;
      break;
    case DragMode::ResizeTopLeft:
      w = wFromLeft;
      h = hFromTop;
      x = x0 + w0 - w;
      y = y0 + h0 - h;
      break;
    case DragMode::ResizeTopRight:
      w = wFromRight;
      h = hFromTop;
      y = y0 + h0 - h;
      break;
    case DragMode::ResizeBottomLeft:
      w = wFromLeft;
      h = hFromBottom;
      x = x0 + w0 - w;
      break;
    case DragMode::ResizeBottomRight:
      w = wFromRight;
      h = hFromBottom;
      break;
    case DragMode::ResizeTop:
      h = hFromTop;
      y = y0 + h0 - h;
      break;
    case DragMode::ResizeBottom:
      h = hFromBottom;
      break;
    case DragMode::ResizeLeft:
      w = wFromLeft;
      x = x0 + w0 - w;
      break;
    case DragMode::ResizeRight:
      w = wFromRight;
      break;
    case DragMode::None:
      break;
  }
  // Saturating keeps far-off starts and large travel inside int range.
  return PaneRect{Saturate(x), Saturate(y), Saturate(w), Saturate(h)};
}

ColorRGBA EdgeColor(int distance, float intensity) {
  // Distance 0 is green, within 10 pixels either way yellow, anything farther blue; intensity sets
  // the lit channel and alpha stays 1.
  if (distance == 0) return ColorRGBA{0.0f, intensity, 0.0f, 1.0f};
  if (distance >= -10 && distance <= 10) return ColorRGBA{intensity, intensity, 0.0f, 1.0f};
  return ColorRGBA{0.0f, 0.0f, intensity, 1.0f};
}

// An empty list falls back to a 1920x1080 rectangle at the origin. Otherwise the monitor with the
// largest overlap area wins, an earlier one keeping ties since only a strictly larger area
// replaces it; with no overlap, the monitor whose centre lies nearest the pane's centre wins.
PaneRect ReferenceMonitor(const std::vector<MonitorInfo>& monitors, const PaneRect& pane) {
  if (monitors.empty()) return PaneRect{0, 0, 1920, 1080};
  const int64_t pl = pane.x, pt = pane.y;
  const int64_t pr = pl + pane.width, pb = pt + pane.height;
  const MonitorInfo* best = nullptr;
  int64_t bestArea = 0;
  for (const MonitorInfo& m : monitors) {
    const int64_t ml = m.x(), mt = m.y();
    const int64_t mr = ml + m.width(), mb = mt + m.height();
    const int64_t ow = std::min(pr, mr) - std::max(pl, ml);
    const int64_t oh = std::min(pb, mb) - std::max(pt, mt);
    // Panes that only touch a monitor's edge have zero overlap and do not count.
    if (ow <= 0 || oh <= 0) continue;
    const int64_t area = ow * oh;
    if (area > bestArea) {
      bestArea = area;
      best = &m;
    }
  }
  if (best == nullptr) {
    const double pcx = pane.x + pane.width / 2.0;
    const double pcy = pane.y + pane.height / 2.0;
    double bestDistance = 0.0;
    for (const MonitorInfo& m : monitors) {
      const double dx = m.x() + m.width() / 2.0 - pcx;
      const double dy = m.y() + m.height() / 2.0 - pcy;
      // Squared distances order the monitors the same way as distances.
      const double distance = dx * dx + dy * dy;
      if (best == nullptr || distance < bestDistance) {
        bestDistance = distance;
        best = &m;
      }
    }
  }
  // best is never null here: with a non-empty list the second loop takes at least the first
  // monitor.
  return PaneRect{best->x(), best->y(), best->width(), best->height()};
}

// Positive distances mean the pane edge lies inside the monitor, in top, bottom, left, right
// order: monitor y 0, height 1080 and pane y 5, height 1070 give top 5 and bottom 5.
std::array<int, 4> EdgeDistances(const PaneRect& monitor, const PaneRect& pane) {
  const int64_t top = int64_t{pane.y} - monitor.y;
  const int64_t bottom = (int64_t{monitor.y} + monitor.height) - (int64_t{pane.y} + pane.height);
  const int64_t left = int64_t{pane.x} - monitor.x;
  const int64_t right = (int64_t{monitor.x} + monitor.width) - (int64_t{pane.x} + pane.width);
  return {Saturate(top), Saturate(bottom), Saturate(left), Saturate(right)};
}

std::array<ColorRGBA, 4> BorderColors(const std::vector<MonitorInfo>& monitors,
                                      const PaneRect& pane, float intensity) {
  const std::array<int, 4> d = EdgeDistances(ReferenceMonitor(monitors, pane), pane);
  return {EdgeColor(d[0], intensity), EdgeColor(d[1], intensity), EdgeColor(d[2], intensity),
          EdgeColor(d[3], intensity)};
}

bool PaneClipBox(int64_t left, int64_t top, int width, int height, int viewportWidth,
                 int viewportHeight, PaneRect* clip) {
  // The box is the part of the pane inside the window: a pane reaching past the window's left or
  // top edge is cut there, and its right and bottom edges stay where the pane ends.
  const int64_t l = std::max<int64_t>(0, left);
  const int64_t t = std::max<int64_t>(0, top);
  const int64_t r = std::min<int64_t>(left + width, viewportWidth);
  const int64_t b = std::min<int64_t>(top + height, viewportHeight);
  // Less than one pixel left in either direction returns false without writing *clip; left -30 and
  // width 100 in an 800-wide window give a box from 0 to 70.
  if (r - l < 1 || b - t < 1) return false;
  *clip = PaneRect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l),
                   static_cast<int>(b - t)};
  return true;
}

// Fits the picture into inner at its own aspect ratio and centres it: inner 400x200 with a square
// picture gives 400 / 200 = 2 > 1, so height 200, width 200 and a left offset of 100.
EdgeBox FitBackdrop(const EdgeBox& inner, int pictureWidth, int pictureHeight) {
  const float iw = inner.right - inner.left;
  const float ih = inner.bottom - inner.top;
  const float aspect = static_cast<float>(pictureWidth) / static_cast<float>(pictureHeight);
  float w = iw;
  float h = iw / aspect;
  if (iw / ih > aspect) {
    h = ih;
    w = aspect * ih;
  }
  const float left = inner.left + (iw - w) / 2.0f;
  const float top = inner.top + (ih - h) / 2.0f;
  return EdgeBox{left, top, left + w, top + h};
}

// The band is 0.5% of the longer side rounded up, never below 3: 1920x1080 gives ceil(9.6) = 10.
int BevelThickness(int width, int height) {
  const double longer = std::max(width, height);
  return std::max(3, static_cast<int>(std::ceil(0.005 * longer)));
}

// Places the pane in window coordinates, inset by the border on every side (a negative border
// counts as 0), with a non-positive pane size replaced by the viewport size. False when the inset
// leaves no area. The band is the bevel thickness, cut to half the box's width or height when two
// bands would not fit: a 4-pixel-wide box gets a 2-pixel band.
bool ComputeBevel(const PaneRect& pane, int border, int originX, int originY, int viewportWidth,
                  int viewportHeight, BevelLayout* bevel) {
  const int w = pane.width > 0 ? pane.width : viewportWidth;
  const int h = pane.height > 0 ? pane.height : viewportHeight;
  const float t = static_cast<float>(BevelThickness(w, h));
  const int64_t b = std::max(border, 0);
  const float left = static_cast<float>(int64_t{pane.x} - originX + b);
  const float right = static_cast<float>(int64_t{pane.x} - originX + w - b);
  const float top = static_cast<float>(int64_t{pane.y} - originY + b);
  const float bottom = static_cast<float>(int64_t{pane.y} - originY + h - b);
  if (right - left <= 0.0f || bottom - top <= 0.0f) return false;
  float v = t;
  if (right - left < 2.0f * v) v = (right - left) / 2.0f;
  if (bottom - top < 2.0f * v) v = (bottom - top) / 2.0f;
  *bevel = BevelLayout{EdgeBox{left, top, right, bottom}, v};
  return true;
}

// Band meshes come back in top, bottom, left, right order, matching BorderColors, so each band can
// take its edge's colour.
std::array<std::vector<float>, 4> BevelTriangles(const BevelLayout& bevel) {
  const float l = bevel.box.left, t = bevel.box.top, r = bevel.box.right, b = bevel.box.bottom;
  const float v = bevel.band;
  std::array<std::vector<float>, 4> bands;
  // Each corner square is split along its diagonal between the two bands that meet there.
  std::vector<float>& top = bands[0];
  AppendRect(top, l + v, t, r - v, t + v);
  AppendTriangle(top, l, t, l + v, t, l + v, t + v);
  AppendTriangle(top, r - v, t, r, t, r - v, t + v);
  std::vector<float>& bottom = bands[1];
  AppendRect(bottom, l + v, b - v, r - v, b);
  AppendTriangle(bottom, l, b, l + v, b, l + v, b - v);
  AppendTriangle(bottom, r - v, b, r, b, r - v, b - v);
  std::vector<float>& left = bands[2];
  AppendRect(left, l, t + v, l + v, b - v);
  AppendTriangle(left, l, t, l, t + v, l + v, t + v);
  AppendTriangle(left, l, b, l, b - v, l + v, b - v);
  std::vector<float>& right = bands[3];
  AppendRect(right, r - v, t + v, r, b - v);
  AppendTriangle(right, r, t, r, t + v, r - v, t + v);
  AppendTriangle(right, r, b, r, b - v, r - v, b - v);
  return bands;
}

// The box is 30% of the pane height (the viewport's when the pane has none), placed 10 pixels
// inside the border at the pane's bottom-left; pane height 1000 gives box 300, padding 24 and line
// height (300 - 48) / 5 * 0.9 = 45.36.
HelpBoxLayout ComputeHelpBox(const PaneRect& pane, int border, int originX, int originY,
                             int viewportHeight) {
  HelpBoxLayout layout;
  const float paneHeight = static_cast<float>(pane.height < 1 ? viewportHeight : pane.height);
  layout.boxHeight = 0.3f * paneHeight;
  layout.padding = 0.08f * layout.boxHeight;
  layout.lineHeight = (layout.boxHeight - 2.0f * layout.padding) / 5.0f * 0.9f;
  layout.lineAdvance = 1.1f * layout.lineHeight;
  layout.radius = 0.05f * layout.boxHeight;
  EdgeBox& box = layout.box;
  box.left = static_cast<float>(int64_t{pane.x} - originX + border + 10);
  // Room for 18 characters of about 0.55 line heights each.
  box.right = box.left + 18.0f * (0.55f * layout.lineHeight) + 2.0f * layout.padding;
  box.bottom = static_cast<float>(int64_t{pane.y} - originY - border - 10) + paneHeight;
  box.top = box.bottom - layout.boxHeight;
  float baseline = box.top + layout.padding + layout.lineHeight;
  // Lines stop once a baseline would pass the bottom padding; with these proportions that allows
  // at most five, fewer when kHelpLines is shorter.
  for (std::size_t i = 0; i < kHelpLines.size(); ++i) {
    if (baseline > box.bottom - layout.padding) break;
    layout.baselines.push_back(baseline);
    baseline += layout.lineAdvance;
  }
  return layout;
}

// A centre rectangle and four side strips leave the r-by-r corner squares open; each is filled
// with an eight-triangle fan from its inner corner point.
std::vector<float> HelpBoxFillTriangles(const HelpBoxLayout& layout) {
  const EdgeBox& b = layout.box;
  const float r = layout.radius;
  std::vector<float> out;
  AppendRect(out, b.left + r, b.top + r, b.right - r, b.bottom - r);
  AppendRect(out, b.left, b.top + r, b.left + r, b.bottom - r);
  AppendRect(out, b.right - r, b.top + r, b.right, b.bottom - r);
  AppendRect(out, b.left + r, b.top, b.right - r, b.top + r);
  AppendRect(out, b.left + r, b.bottom - r, b.right - r, b.bottom);
  for (const Corner& c : RoundedCorners(layout)) {
    for (int i = 0; i < kArcSegments; ++i) {
      AppendTriangle(out, c.cx, c.cy, ArcX(c.cx, r, i, c.rotation), ArcY(c.cy, r, i, c.rotation),
                     ArcX(c.cx, r, i + 1, c.rotation), ArcY(c.cy, r, i + 1, c.rotation));
    }
  }
  return out;
}

// Two-pixel strips run along each side between the corners, and each corner arc is a ring between
// radius r and r - 2, two triangles per segment.
std::vector<float> HelpBoxOutlineTriangles(const HelpBoxLayout& layout) {
  const EdgeBox& b = layout.box;
  const float r = layout.radius;
  constexpr float kLine = 2.0f;
  std::vector<float> out;
  AppendRect(out, b.left + r, b.top, b.right - r, b.top + kLine);
  AppendRect(out, b.left + r, b.bottom - kLine, b.right - r, b.bottom);
  AppendRect(out, b.left, b.top + r, b.left + kLine, b.bottom - r);
  AppendRect(out, b.right - kLine, b.top + r, b.right, b.bottom - r);
  const float inner = r - kLine;
  for (const Corner& c : RoundedCorners(layout)) {
    for (int i = 0; i < kArcSegments; ++i) {
      const float ox0 = ArcX(c.cx, r, i, c.rotation), oy0 = ArcY(c.cy, r, i, c.rotation);
      const float ox1 = ArcX(c.cx, r, i + 1, c.rotation), oy1 = ArcY(c.cy, r, i + 1, c.rotation);
      const float ix0 = ArcX(c.cx, inner, i, c.rotation), iy0 = ArcY(c.cy, inner, i, c.rotation);
      const float ix1 = ArcX(c.cx, inner, i + 1, c.rotation),
                  iy1 = ArcY(c.cy, inner, i + 1, c.rotation);
      AppendTriangle(out, ox0, oy0, ox1, oy1, ix1, iy1);
      AppendTriangle(out, ox0, oy0, ix1, iy1, ix0, iy0);
    }
  }
  return out;
}

}  // namespace orvconfig
