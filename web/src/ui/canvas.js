// The "Monitor Topology" canvas: draws the monitors and windows of the last state to scale and
// turns pointer drags into "geometry" messages. Mouse, pen and touch all arrive as Pointer
// Events; a touch has no Shift key, so on touch the handles of the selected window resize
// without it.

import {
  DRAG_THRESHOLD,
  cursorFor,
  desktopBounds,
  dragRect,
  fitView,
  hitTest,
  paintOrder,
  rectToCanvas,
  sameRect,
  snapLines,
} from '../topology.js';
import { sameWindowAt } from '../statediff.js';

const ACCENT = '#3ba9ff';
const HANDLE = 7;
/** Canvas pixels within which a moving edge lands on a monitor edge; Alt while dragging turns it off. */
const SNAP_REACH = 8;
/** How long the page keeps drawing a dropped window where it was let go while the program catches up. */
const SETTLE_MS = 1500;

function hexToRgba(hex, alpha) {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

export class TopologyCanvas {
  /**
   * canvas: the <canvas>; readout: element that shows the geometry during a drag.
   * handlers: onSelect(id), onGeometry(id, rect), canEdit() -> bool
   */
  constructor(canvas, readout, handlers) {
    this.canvas = canvas;
    this.readout = readout;
    this.handlers = handlers;
    this.state = null;
    this.view = null;
    this.cssWidth = 0;
    this.cssHeight = 0;
    this.drag = null;
    this.settling = null;
    this.hover = null;
    this.sendQueued = false;
    this.drawQueued = false;

    canvas.addEventListener('pointerdown', (e) => this.#onPointerDown(e));
    canvas.addEventListener('pointermove', (e) => this.#onPointerMove(e));
    canvas.addEventListener('pointerup', (e) => this.#onPointerUp(e));
    canvas.addEventListener('pointercancel', (e) => this.#onPointerUp(e));
    canvas.addEventListener('lostpointercapture', (e) => this.#onPointerUp(e));
    canvas.addEventListener('pointerleave', () => {
      this.hover = null;
      if (!this.drag) canvas.style.cursor = '';
    });
    const refreshCursor = (e) => {
      if (this.hover && !this.drag) this.#updateCursor(this.hover.x, this.hover.y, e.shiftKey, 'mouse');
    };
    window.addEventListener('keydown', refreshCursor);
    window.addEventListener('keyup', refreshCursor);

    new ResizeObserver(() => this.#resize()).observe(canvas);
    this.#resize();
  }

  setState(state) {
    const previous = this.state;
    this.state = state;
    if (this.drag && !sameWindowAt(previous, state, this.drag.id)) this.#endDrag(false);
    if (this.settling) {
      const shown = state.displays[this.settling.id];
      if (!sameWindowAt(previous, state, this.settling.id) || sameRect(shown, this.settling.rect)) {
        this.settling = null;
      }
    }
    if (!this.drag) this.#fit();
    this.#requestDraw();
  }

  /** The view in use, for tests and for converting positions. */
  currentView() {
    return this.drag ? this.drag.view : this.view;
  }

  #resize() {
    const rect = this.canvas.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    this.cssWidth = Math.max(1, rect.width);
    this.cssHeight = Math.max(1, rect.height);
    this.canvas.width = Math.round(this.cssWidth * dpr);
    this.canvas.height = Math.round(this.cssHeight * dpr);
    if (!this.drag) this.#fit();
    this.#draw();
  }

  #fit() {
    const monitors = this.state?.monitors ?? [];
    const displays = this.state?.displays ?? [];
    this.view = fitView(desktopBounds(monitors, displays), this.cssWidth, this.cssHeight, 28);
    // The mapping, readable by tools and tests that need to point at a desktop position.
    this.canvas.dataset.scale = String(this.view.scale);
    this.canvas.dataset.originX = String(this.view.originX);
    this.canvas.dataset.originY = String(this.view.originY);
  }

  #point(event) {
    const r = this.canvas.getBoundingClientRect();
    return { x: event.clientX - r.left, y: event.clientY - r.top };
  }

  #hit(x, y, shift, pointerType) {
    if (!this.state || !this.view) return null;
    const touch = pointerType === 'touch' || pointerType === 'pen';
    return hitTest(this.view, this.state.displays, this.state.selectedIndex, x, y, {
      tolerance: touch ? 16 : 8,
      corners: shift ? 'all' : touch ? 'selected' : 'none',
    });
  }

  #updateCursor(x, y, shift, pointerType) {
    const hit = this.#hit(x, y, shift, pointerType);
    this.canvas.style.cursor = hit ? cursorFor(hit.part) : '';
  }

  #onPointerDown(event) {
    if (!event.isPrimary || (event.pointerType === 'mouse' && event.button !== 0)) return;
    if (!this.state || !this.handlers.canEdit()) return;
    this.canvas.focus({ preventScroll: true });
    const { x, y } = this.#point(event);
    const hit = this.#hit(x, y, event.shiftKey, event.pointerType);
    if (!hit) {
      if (this.state.selectedIndex !== -1) this.handlers.onSelect(-1);
      return;
    }
    if (hit.id !== this.state.selectedIndex) this.handlers.onSelect(hit.id);
    const d = this.state.displays[hit.id];
    const start = { left: d.left, top: d.top, width: d.width, height: d.height };
    this.drag = {
      id: hit.id,
      mode: hit.part === 'body' ? 'move' : hit.part,
      start,
      current: start,
      lastSent: start,
      startX: x,
      startY: y,
      view: this.view,
      pointerId: event.pointerId,
      moved: false,
    };
    this.settling = null;
    try {
      this.canvas.setPointerCapture(event.pointerId);
    } catch {
      // A pointer the browser no longer tracks; the drag still follows its moves over the canvas.
    }
    this.canvas.style.cursor = cursorFor(hit.part);
    event.preventDefault();
  }

  #onPointerMove(event) {
    const { x, y } = this.#point(event);
    const drag = this.drag;
    if (!drag) {
      this.hover = { x, y };
      if (event.pointerType === 'mouse') this.#updateCursor(x, y, event.shiftKey, event.pointerType);
      return;
    }
    if (event.pointerId !== drag.pointerId) return;
    const dx = x - drag.startX;
    const dy = y - drag.startY;
    if (!drag.moved && Math.hypot(dx, dy) < DRAG_THRESHOLD) return;
    drag.moved = true;
    const scale = drag.view.scale;
    const snap = event.altKey
      ? null
      : { lines: snapLines(this.state.monitors), reach: SNAP_REACH / scale };
    drag.current = dragRect(drag.start, drag.mode, dx / scale, dy / scale, snap);
    this.#showReadout(drag.current);
    this.#queueSend();
    this.#requestDraw();
  }

  #onPointerUp(event) {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointerId) return;
    this.#endDrag(drag.moved);
  }

  /** commit: send what the drag arrived at and keep showing it until the program confirms it. */
  #endDrag(commit) {
    const drag = this.drag;
    this.drag = null;
    this.#showReadout(null);
    if (this.canvas.hasPointerCapture?.(drag.pointerId)) {
      this.canvas.releasePointerCapture(drag.pointerId);
    }
    if (commit) {
      this.#flushSend(drag);
      this.settling = { id: drag.id, rect: drag.current };
      const settling = this.settling;
      setTimeout(() => {
        if (this.settling === settling) {
          this.settling = null;
          this.#requestDraw();
        }
      }, SETTLE_MS);
    }
    this.#fit();
    this.#requestDraw();
  }

  #queueSend() {
    if (this.sendQueued) return;
    this.sendQueued = true;
    requestAnimationFrame(() => {
      this.sendQueued = false;
      if (this.drag) this.#flushSend(this.drag);
    });
  }

  #flushSend(drag) {
    if (sameRect(drag.current, drag.lastSent)) return;
    drag.lastSent = drag.current;
    this.handlers.onGeometry(drag.id, drag.current);
  }

  #showReadout(rect) {
    this.readout.textContent = rect
      ? `${rect.left}, ${rect.top}  \u00b7  ${rect.width} \u00d7 ${rect.height}`
      : '';
  }

  #requestDraw() {
    if (this.drawQueued) return;
    this.drawQueued = true;
    requestAnimationFrame(() => {
      this.drawQueued = false;
      this.#draw();
    });
  }

  #shownRect(d) {
    if (this.drag && this.drag.id === d.id && this.drag.moved) return this.drag.current;
    if (this.settling && this.settling.id === d.id) return this.settling.rect;
    return d;
  }

  #draw() {
    const ctx = this.canvas.getContext('2d');
    const dpr = window.devicePixelRatio || 1;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, this.cssWidth, this.cssHeight);
    const view = this.currentView();
    if (!this.state || !view) {
      this.#drawNotice(ctx, 'Waiting for the program\u2026');
      return;
    }
    for (const m of this.state.monitors) this.#drawMonitor(ctx, view, m);
    if (this.drag?.moved) this.#drawGhost(ctx, view, this.drag.start);
    const byId = new Map(this.state.displays.map((d) => [d.id, d]));
    for (const id of paintOrder(this.state.displays, this.state.selectedIndex)) {
      const d = byId.get(id);
      this.#drawWindow(ctx, view, d, this.#shownRect(d), id === this.state.selectedIndex);
    }
    if (this.state.monitors.length === 0 && this.state.displays.length === 0) {
      this.#drawNotice(ctx, 'No monitors reported');
    }
  }

  #drawNotice(ctx, text) {
    ctx.fillStyle = 'rgba(142, 163, 189, 0.8)';
    ctx.font = '500 14px system-ui, sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, this.cssWidth / 2, this.cssHeight / 2);
  }

  #drawMonitor(ctx, view, m) {
    const r = rectToCanvas(view, { left: m.x, top: m.y, width: m.width, height: m.height });
    ctx.save();
    ctx.fillStyle = 'rgba(120, 165, 220, 0.07)';
    ctx.strokeStyle = 'rgba(127, 190, 246, 0.55)';
    ctx.lineWidth = 1.2;
    ctx.beginPath();
    ctx.roundRect(r.x, r.y, r.w, r.h, 4);
    ctx.fill();
    ctx.stroke();
    ctx.beginPath();
    ctx.rect(r.x, r.y, r.w, r.h);
    ctx.clip();
    const big = Math.max(14, Math.min(r.h * 0.42, r.w * 0.3, 150));
    ctx.fillStyle = 'rgba(127, 190, 246, 0.1)';
    ctx.font = `700 ${big}px system-ui, sans-serif`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(String(m.id), r.x + r.w / 2, r.y + r.h / 2);
    // Labels along the bottom edge: windows usually sit at the top of a monitor.
    ctx.textBaseline = 'bottom';
    ctx.textAlign = 'left';
    ctx.font = '600 11px system-ui, sans-serif';
    ctx.fillStyle = 'rgba(127, 190, 246, 0.9)';
    const label = `Monitor ${m.id}`;
    ctx.fillText(label, r.x + 7, r.y + r.h - 5);
    const labelWidth = ctx.measureText(label).width;
    ctx.font = '11px ui-monospace, monospace';
    ctx.fillStyle = 'rgba(142, 163, 189, 0.85)';
    ctx.fillText(`${m.width}\u00d7${m.height}`, r.x + 14 + labelWidth, r.y + r.h - 5);
    ctx.textAlign = 'right';
    ctx.fillText(`${m.x}, ${m.y}`, r.x + r.w - 7, r.y + r.h - 5);
    ctx.restore();
  }

  #drawGhost(ctx, view, rect) {
    const r = rectToCanvas(view, rect);
    ctx.save();
    ctx.setLineDash([5, 4]);
    ctx.strokeStyle = 'rgba(230, 237, 247, 0.45)';
    ctx.lineWidth = 1;
    ctx.strokeRect(r.x, r.y, r.w, r.h);
    ctx.restore();
  }

  #drawWindow(ctx, view, d, rect, selected) {
    const r = rectToCanvas(view, rect);
    if (!(r.w > 0 && r.h > 0)) return;
    ctx.save();
    if (selected) {
      ctx.shadowColor = 'rgba(59, 169, 255, 0.75)';
      ctx.shadowBlur = 14;
    }
    ctx.fillStyle = hexToRgba(d.color, selected ? 0.42 : 0.3);
    ctx.beginPath();
    ctx.roundRect(r.x, r.y, r.w, r.h, 3);
    ctx.fill();
    ctx.shadowBlur = 0;
    ctx.strokeStyle = selected ? ACCENT : hexToRgba(d.color, 0.95);
    ctx.lineWidth = selected ? 2.5 : 1.5;
    ctx.stroke();

    ctx.beginPath();
    ctx.rect(r.x + 2, r.y + 2, Math.max(0, r.w - 4), Math.max(0, r.h - 4));
    ctx.clip();
    const cx = r.x + r.w / 2;
    const cy = r.y + r.h / 2;
    const nameSize = Math.max(10, Math.min(15, r.h / 4, r.w / 7));
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = '#f4f8ff';
    ctx.font = `650 ${nameSize}px system-ui, sans-serif`;
    const sub = d.sdPageName || `${rect.width}\u00d7${rect.height}`;
    const twoLines = r.h > nameSize * 3;
    ctx.fillText(d.name || '(no type)', cx, twoLines ? cy - nameSize * 0.6 : cy);
    if (twoLines) {
      ctx.font = `${Math.max(9, nameSize - 3)}px system-ui, sans-serif`;
      ctx.fillStyle = 'rgba(230, 237, 247, 0.75)';
      ctx.fillText(sub, cx, cy + nameSize * 0.75);
    }
    if (r.w > 34 && r.h > 26) {
      ctx.textAlign = 'left';
      ctx.textBaseline = 'top';
      ctx.font = '600 10px ui-monospace, monospace';
      ctx.fillStyle = 'rgba(230, 237, 247, 0.7)';
      ctx.fillText(`#${d.id}`, r.x + 5, r.y + 4);
    }
    ctx.restore();

    if (selected) {
      ctx.save();
      ctx.fillStyle = '#ffffff';
      ctx.strokeStyle = ACCENT;
      ctx.lineWidth = 1.5;
      for (const [hx, hy] of [[r.x, r.y], [r.x + r.w, r.y], [r.x, r.y + r.h], [r.x + r.w, r.y + r.h]]) {
        ctx.beginPath();
        ctx.rect(hx - HANDLE / 2, hy - HANDLE / 2, HANDLE, HANDLE);
        ctx.fill();
        ctx.stroke();
      }
      ctx.restore();
    }
  }
}
