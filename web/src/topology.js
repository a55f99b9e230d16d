// Arithmetic of the "Monitor Topology" canvas: fitting the desktop into the canvas, converting
// between canvas and desktop pixels, finding what lies under the pointer, and turning a drag into
// the whole-number geometry the program accepts. Plain numbers in, plain numbers out.
//
// Canvas coordinates are CSS pixels from the canvas's top-left corner; desktop coordinates are
// the pixels of all monitors together, where negative values occur.

/** Smallest width and height a drag gives a window; the arrow keys on the program use the same. */
export const MIN_SIZE = 30;
/** Without monitors or windows the canvas shows a desktop of this size. */
const EMPTY_DESKTOP = { left: 0, top: 0, width: 1920, height: 1080 };

/** The smallest rectangle that holds every monitor and every window. */
export function desktopBounds(monitors, displays) {
  const rects = [
    ...monitors.map((m) => ({ left: m.x, top: m.y, width: m.width, height: m.height })),
    ...displays.map((d) => ({ left: d.left, top: d.top, width: d.width, height: d.height })),
  ].filter((r) => r.width > 0 && r.height > 0);
  if (rects.length === 0) return { ...EMPTY_DESKTOP };
  const left = Math.min(...rects.map((r) => r.left));
  const top = Math.min(...rects.map((r) => r.top));
  const right = Math.max(...rects.map((r) => r.left + r.width));
  const bottom = Math.max(...rects.map((r) => r.top + r.height));
  return { left, top, width: right - left, height: bottom - top };
}

/**
 * The view that fits bounds into a canvas of the given size with `padding` canvas pixels on
 * every side, centred, one scale for both axes (monitors keep their shape).
 */
export function fitView(bounds, canvasWidth, canvasHeight, padding = 24) {
  const usableW = Math.max(1, canvasWidth - 2 * padding);
  const usableH = Math.max(1, canvasHeight - 2 * padding);
  const scale = Math.min(usableW / Math.max(1, bounds.width), usableH / Math.max(1, bounds.height));
  return {
    scale,
    originX: (canvasWidth - bounds.width * scale) / 2 - bounds.left * scale,
    originY: (canvasHeight - bounds.height * scale) / 2 - bounds.top * scale,
  };
}

export function toCanvas(view, x, y) {
  return { x: view.originX + x * view.scale, y: view.originY + y * view.scale };
}

/** Desktop position of a canvas point, as fractions; callers round where they store. */
export function toDesktop(view, cx, cy) {
  return { x: (cx - view.originX) / view.scale, y: (cy - view.originY) / view.scale };
}

export function rectToCanvas(view, rect) {
  const { x, y } = toCanvas(view, rect.left, rect.top);
  return { x, y, w: rect.width * view.scale, h: rect.height * view.scale };
}

export const CORNERS = Object.freeze(['nw', 'ne', 'sw', 'se']);

/** The corner of a canvas rectangle within `tolerance` canvas pixels of the point, or null. */
export function cornerAt(canvasRect, cx, cy, tolerance) {
  const { x, y, w, h } = canvasRect;
  // On a window drawn smaller than two tolerances the corners would swallow the whole body.
  const reach = Math.min(tolerance, Math.max(w, h) / 3);
  const near = (a, b) => Math.abs(a - b) <= reach;
  const left = near(cx, x);
  const right = near(cx, x + w);
  const top = near(cy, y);
  const bottom = near(cy, y + h);
  if (top && left) return 'nw';
  if (top && right) return 'ne';
  if (bottom && left) return 'sw';
  if (bottom && right) return 'se';
  return null;
}

/** Drawing order: document order, the selected window last so that it lies on top. */
export function paintOrder(displays, selectedIndex) {
  const order = displays.map((d) => d.id).filter((id) => id !== selectedIndex);
  if (displays.some((d) => d.id === selectedIndex)) order.push(selectedIndex);
  return order;
}

/**
 * What the pointer is over: {id, part} with part 'body' or a corner, or null for empty canvas.
 * Windows on top win. Corners count only where `corners` allows: 'all' (Shift held), 'selected'
 * (the handles of the selected window, for touch), or 'none'.
 */
export function hitTest(view, displays, selectedIndex, cx, cy, { tolerance = 8, corners = 'none' } = {}) {
  const byId = new Map(displays.map((d) => [d.id, d]));
  const order = paintOrder(displays, selectedIndex).reverse();
  if (corners !== 'none') {
    for (const id of order) {
      if (corners === 'selected' && id !== selectedIndex) continue;
      const corner = cornerAt(rectToCanvas(view, byId.get(id)), cx, cy, tolerance);
      if (corner) return { id, part: corner };
    }
  }
  for (const id of order) {
    const r = rectToCanvas(view, byId.get(id));
    const w = Math.abs(r.w);
    const h = Math.abs(r.h);
    const x = Math.min(r.x, r.x + r.w);
    const y = Math.min(r.y, r.y + r.h);
    if (cx >= x && cx <= x + w && cy >= y && cy <= y + h) return { id, part: 'body' };
  }
  return null;
}

/** Monitor edges a window edge may snap to, per axis. */
export function snapLines(monitors) {
  const xs = new Set();
  const ys = new Set();
  for (const m of monitors) {
    xs.add(m.x);
    xs.add(m.x + m.width);
    ys.add(m.y);
    ys.add(m.y + m.height);
  }
  return { xs: [...xs], ys: [...ys] };
}

/** The shift that brings one of `edges` onto one of `lines`, the smallest within reach, or 0. */
function nearestShift(edges, lines, reach) {
  let best = 0;
  let bestDistance = Infinity;
  for (const edge of edges) {
    for (const line of lines) {
      const d = Math.abs(line - edge);
      if (d <= reach && d < bestDistance) {
        best = line - edge;
        bestDistance = d;
      }
    }
  }
  return best;
}

/**
 * The rectangle a drag gives, in whole desktop pixels.
 *   start:  the window's geometry when the drag began
 *   mode:   'move' or a corner ('nw', 'ne', 'sw', 'se'): that corner follows the pointer, the
 *           opposite one stays
 *   dx, dy: pointer travel in desktop pixels (fractions allowed)
 *   snap:   optional {lines: snapLines(monitors), reach: desktop pixels}: a moving edge that comes
 *           within reach of a monitor edge lands on it exactly
 * A resize never makes a window smaller than MIN_SIZE nor turns it inside out.
 */
export function dragRect(start, mode, dx, dy, snap = null) {
  const right = start.left + start.width;
  const bottom = start.top + start.height;
  if (mode === 'move') {
    let left = Math.round(start.left + dx);
    let top = Math.round(start.top + dy);
    if (snap) {
      left += nearestShift([left, left + start.width], snap.lines.xs, snap.reach);
      top += nearestShift([top, top + start.height], snap.lines.ys, snap.reach);
    }
    return { left, top, width: start.width, height: start.height };
  }
  if (!CORNERS.includes(mode)) throw new RangeError(`unknown drag mode ${mode}`);
  const snapEdge = (value, lines) =>
    snap ? value + nearestShift([value], lines, snap.reach) : value;
  let left = start.left;
  let top = start.top;
  let width = start.width;
  let height = start.height;
  if (mode === 'nw' || mode === 'sw') {
    const edge = Math.min(snapEdge(Math.round(start.left + dx), snap?.lines.xs), right - MIN_SIZE);
    left = edge;
    width = right - edge;
  } else {
    const edge = Math.max(snapEdge(Math.round(right + dx), snap?.lines.xs), start.left + MIN_SIZE);
    width = edge - start.left;
  }
  if (mode === 'nw' || mode === 'ne') {
    const edge = Math.min(snapEdge(Math.round(start.top + dy), snap?.lines.ys), bottom - MIN_SIZE);
    top = edge;
    height = bottom - edge;
  } else {
    const edge = Math.max(snapEdge(Math.round(bottom + dy), snap?.lines.ys), start.top + MIN_SIZE);
    height = edge - start.top;
  }
  return { left, top, width, height };
}

/** Pointer travel, in canvas pixels, below which a press counts as a click and not as a drag. */
export const DRAG_THRESHOLD = 3;

export function cursorFor(part) {
  switch (part) {
    case 'body':
      return 'move';
    case 'nw':
    case 'se':
      return 'nwse-resize';
    case 'ne':
    case 'sw':
      return 'nesw-resize';
    default:
      return 'crosshair';
  }
}

export function sameRect(a, b) {
  return !!a && !!b && a.left === b.left && a.top === b.top && a.width === b.width &&
    a.height === b.height;
}
