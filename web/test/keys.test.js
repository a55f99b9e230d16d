import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { isFormField, keyMessageFor, shortcutFor } from '../src/keys.js';

const SURFACE = { focusInField: false, focusOnSurface: true, overlayOpen: false };
const BUTTON = { focusInField: false, focusOnSurface: false, overlayOpen: false };
const FIELD = { focusInField: true, focusOnSurface: false, overlayOpen: false };
const OVERLAY = { focusInField: false, focusOnSurface: true, overlayOpen: true };

const key = (k, mods = {}) => ({ key: k, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...mods });
const sent = (k, ctrl = false, shift = false, alt = false) => ({ type: 'key', key: k, ctrl, shift, alt });

describe('keyMessageFor', () => {
  const cases = [
    ['arrow on the surface', key('ArrowLeft'), SURFACE, sent('ArrowLeft')],
    ['Shift+Ctrl arrow resizes by one', key('ArrowRight', { shiftKey: true, ctrlKey: true }), SURFACE, sent('ArrowRight', true, true)],
    ['Alt goes along as the browser reports it', key('ArrowUp', { altKey: true }), SURFACE, sent('ArrowUp', false, false, true)],
    ['arrow with focus on a button', key('ArrowDown'), BUTTON, sent('ArrowDown')],
    ['plus', key('+', { shiftKey: true }), SURFACE, sent('+', false, true)],
    ['minus', key('-'), BUTTON, sent('-')],
    ['Ctrl+plus is the browser zoom', key('+', { ctrlKey: true }), SURFACE, null],
    ['Tab on the surface cycles the selection', key('Tab'), SURFACE, sent('Tab')],
    ['Shift+Tab on the surface cycles back', key('Tab', { shiftKey: true }), SURFACE, sent('Tab', false, true)],
    ['Tab on a control moves focus as usual', key('Tab'), BUTTON, null],
    ['arrow in a number field edits the field', key('ArrowUp'), FIELD, null],
    ['minus in a field is typed', key('-'), FIELD, null],
    ['nothing while a menu or dialog is open', key('ArrowLeft'), OVERLAY, null],
    ['Meta combinations stay with the system', key('ArrowLeft', { metaKey: true }), SURFACE, null],
    ['letters stay with the page', key('a', { ctrlKey: true }), SURFACE, null],
    ['Enter stays with the page', key('Enter'), SURFACE, null],
  ];
  for (const [name, event, context, expected] of cases) {
    it(name, () => assert.deepEqual(keyMessageFor(event, context), expected));
  }
});

describe('shortcutFor', () => {
  it('takes Ctrl+S and Cmd+S for saving, unless a dialog is open', () => {
    assert.equal(shortcutFor(key('s', { ctrlKey: true }), SURFACE), 'save');
    assert.equal(shortcutFor(key('S', { metaKey: true }), FIELD), 'save');
    assert.equal(shortcutFor(key('s', { ctrlKey: true, shiftKey: true }), SURFACE), null);
    assert.equal(shortcutFor(key('s'), SURFACE), null);
    assert.equal(shortcutFor(key('s', { ctrlKey: true }), OVERLAY), null);
  });
});

describe('isFormField', () => {
  it('knows the elements that take keys themselves', () => {
    assert.equal(isFormField({ tagName: 'INPUT' }), true);
    assert.equal(isFormField({ tagName: 'select' }), true);
    assert.equal(isFormField({ tagName: 'TEXTAREA' }), true);
    assert.equal(isFormField({ tagName: 'DIV', isContentEditable: true }), true);
    assert.equal(isFormField({ tagName: 'BUTTON' }), false);
    assert.equal(isFormField({ tagName: 'CANVAS' }), false);
    assert.equal(isFormField(null), false);
  });
});
