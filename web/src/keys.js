// Which key presses the page hands to the program as "key" messages. The program nudges the
// selected window with the arrow keys (Shift resizes, Ctrl makes the step one pixel), changes
// its border with "+" and "-" and cycles the selection with Tab. Everything else stays with the
// browser: typing into a field, browser shortcuts, and Tab between controls.

const NUDGE_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);
const BORDER_KEYS = new Set(['+', '-']);

/**
 * Whether an element takes typed text or choices itself. el: {tagName, type, isContentEditable}
 * (a DOM element or a plain object in tests).
 */
export function isFormField(el) {
  if (!el) return false;
  if (el.isContentEditable) return true;
  const tag = String(el.tagName || '').toUpperCase();
  return tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA';
}

/**
 * The "key" message for a key press, or null when the page leaves the key alone.
 *   event:   {key, ctrlKey, shiftKey, altKey, metaKey}
 *   context: {focusInField: focus is in a form field,
 *             focusOnSurface: focus is on the page itself or the canvas, not on a control,
 *             overlayOpen: a menu or dialog is showing}
 * Tab is taken only from the surface, so that keyboard users still reach every control.
 * "+"/"-" with Ctrl are the browser's zoom and stay with it.
 */
export function keyMessageFor(event, context) {
  if (context.overlayOpen || context.focusInField || event.metaKey) return null;
  const modifiers = { ctrl: !!event.ctrlKey, shift: !!event.shiftKey, alt: !!event.altKey };
  if (NUDGE_KEYS.has(event.key)) {
    return { type: 'key', key: event.key, ...modifiers };
  }
  if (BORDER_KEYS.has(event.key) && !event.ctrlKey && !event.altKey) {
    return { type: 'key', key: event.key, ...modifiers };
  }
  if (event.key === 'Tab' && context.focusOnSurface && !event.ctrlKey && !event.altKey) {
    return { type: 'key', key: 'Tab', ...modifiers };
  }
  return null;
}

/** Page shortcuts handled here, not sent: 'save' for Ctrl+S (Cmd+S on a Mac keyboard). */
export function shortcutFor(event, context) {
  if (context.overlayOpen) return null;
  if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey &&
      (event.key === 's' || event.key === 'S')) {
    return 'save';
  }
  return null;
}
