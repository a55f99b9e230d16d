import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  MIN_SIZE, desktopBounds, dragRect, fitView, hitTest, paintOrder, rectToCanvas, snapLines, toCanvas, toDesktop,
} from '../src/topology.js';

// A left monitor at negative coordinates and a main one, as the program reports them.
const MONITORS = [
  { id: 2, x: -1280, y: 56, width: 1280, height: 1024 },
  { id: 1, x: 0, y: 0, width: 1920, height: 1080 },
];
const win = (id, left, top, width, height) => ({ id, left, top, width, height });

describe('fitting the desktop into the canvas', () => {
  it('holds every monitor and window with one scale, centred, and converts both ways', () => {
    const displays = [win(0, 1800, 900, 400, 400)]; // hangs past the main monitor
    const bounds = desktopBounds(MONITORS, displays);
    assert.deepEqual(bounds, { left: -1280, top: 0, width: 3480, height: 1300 });
    const view = fitView(bounds, 1000, 500, 20);
    assert.ok(Math.abs(view.scale - Math.min(960 / 3480, 460 / 1300)) < 1e-12);
    const topLeft = toCanvas(view, bounds.left, bounds.top);
    const bottomRight = toCanvas(view, bounds.left + bounds.width, bounds.top + bounds.height);
    assert.ok(Math.abs(topLeft.x - (1000 - bottomRight.x)) < 1e-9, 'centred horizontally');
    assert.ok(topLeft.y >= 20 - 1e-9 && bottomRight.y <= 480 + 1e-9);
    const back = toDesktop(view, toCanvas(view, -640, 333).x, toCanvas(view, -640, 333).y);
    assert.ok(Math.abs(back.x + 640) < 1e-9 && Math.abs(back.y - 333) < 1e-9);
  });

  it('shows a 1920 x 1080 desktop when nothing is known, and ignores empty rectangles', () => {
    assert.deepEqual(desktopBounds([], []), { left: 0, top: 0, width: 1920, height: 1080 });
    assert.deepEqual(desktopBounds([], [win(0, 50, 60, 0, 100)]), { left: 0, top: 0, width: 1920, height: 1080 });
  });
});

describe('hitTest', () => {
  const view = { scale: 0.5, originX: 0, originY: 0 }; // canvas = desktop / 2
  const displays = [win(0, 0, 0, 400, 400), win(1, 200, 200, 400, 400), win(2, 1000, 0, 100, 100)];

  it('finds the window on top; the selected one is drawn last and wins', () => {
    assert.deepEqual(paintOrder(displays, 0), [1, 2, 0]);
    const cases = [
      [-1, 150, 150, { id: 1, part: 'body' }],
      [0, 150, 150, { id: 0, part: 'body' }],
      [-1, 50, 50, { id: 0, part: 'body' }],
      [-1, 700, 700, null],
      [-1, 549, 49, { id: 2, part: 'body' }],
    ];
    for (const [selected, x, y, expected] of cases) {
      assert.deepEqual(hitTest(view, displays, selected, x, y), expected, `selected ${selected} at ${x},${y}`);
    }
  });

  it('finds corners only where they are allowed', () => {
    // Window 1 spans canvas 100..300; its south-east corner is at (300, 300).
    assert.deepEqual(hitTest(view, displays, -1, 296, 297, { corners: 'all' }), { id: 1, part: 'se' });
    assert.deepEqual(hitTest(view, displays, -1, 296, 297, { corners: 'none' }), { id: 1, part: 'body' });
    assert.deepEqual(hitTest(view, displays, -1, 104, 104, { corners: 'selected' }), { id: 1, part: 'body' });
    assert.deepEqual(hitTest(view, displays, 1, 104, 104, { corners: 'selected' }), { id: 1, part: 'nw' });
    assert.deepEqual(hitTest(view, displays, -1, 320, 80, { corners: 'all', tolerance: 8 }), null,
      'outside the window and beyond the body');
    assert.deepEqual(hitTest(view, displays, 1, 306, 106, { corners: 'all', tolerance: 8 }), { id: 1, part: 'ne' });
  });

  it('leaves the body of a tiny window reachable', () => {
    const tiny = [win(0, 0, 0, 20, 20)]; // 10 canvas pixels
    assert.deepEqual(hitTest(view, tiny, 0, 5, 5, { corners: 'all', tolerance: 8 }), { id: 0, part: 'body' });
    assert.equal(rectToCanvas(view, tiny[0]).w, 10);
  });
});

describe('dragRect', () => {
  const start = { left: 100, top: 200, width: 300, height: 150 };

  it('moves by whole pixels', () => {
    assert.deepEqual(dragRect(start, 'move', 10.4, -20.6), { left: 110, top: 179, width: 300, height: 150 });
    assert.deepEqual(dragRect(start, 'move', -2000.5, 0), { left: -1900, top: 200, width: 300, height: 150 });
  });

  it('resizes from each corner with the opposite corner fixed', () => {
    const cases = [
      ['se', 20.2, 10.7, { left: 100, top: 200, width: 320, height: 161 }],
      ['nw', 20, 10, { left: 120, top: 210, width: 280, height: 140 }],
      ['ne', 20, 10, { left: 100, top: 210, width: 320, height: 140 }],
      ['sw', 20, 10, { left: 120, top: 200, width: 280, height: 160 }],
    ];
    for (const [corner, dx, dy, expected] of cases) assert.deepEqual(dragRect(start, corner, dx, dy), expected, corner);
  });

  it('never shrinks below the minimum nor turns a window inside out', () => {
    assert.deepEqual(dragRect(start, 'se', -1000, -1000), { left: 100, top: 200, width: MIN_SIZE, height: MIN_SIZE });
    assert.deepEqual(dragRect(start, 'nw', 1000, 1000), { left: 370, top: 320, width: MIN_SIZE, height: MIN_SIZE });
  });

  it('lands moving edges on monitor edges within reach', () => {
    const snap = { lines: snapLines(MONITORS), reach: 12 };
    // Right edge 100+300+1517=1917 lies 3 px from the monitor edge at 1920.
    assert.deepEqual(dragRect(start, 'move', 1517, -195, snap), { left: 1620, top: 0, width: 300, height: 150 });
    // Out of reach: the drag is taken as it is.
    assert.deepEqual(dragRect(start, 'move', 1500, -100, snap), { left: 1600, top: 100, width: 300, height: 150 });
    // A resize snaps only the edges it moves: the west edge lands on 0, the east edge stays.
    assert.deepEqual(dragRect(start, 'sw', -95, 0, snap), { left: 0, top: 200, width: 400, height: 150 });
    assert.deepEqual(dragRect(start, 'se', 0, 725, snap), { left: 100, top: 200, width: 300, height: 880 });
  });

  it('refuses an unknown mode', () => {
    assert.throws(() => dragRect(start, 'north', 1, 1), RangeError);
  });
});
