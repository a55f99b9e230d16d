import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import * as msg from '../src/protocol.js';

const SD = { index: 5, name: 'SD', supportsSdPage: true, screenOnlyAvailable: false };
const MCDU = { index: 6, name: 'MCDU 1', supportsSdPage: false, screenOnlyAvailable: true };
const PFD = { index: 0, name: 'Left PFD', supportsSdPage: false, screenOnlyAvailable: false };

describe('outgoing messages', () => {
  const cases = [
    ['select', () => msg.select(2), { type: 'select', id: 2 }],
    ['select clears with a negative id', () => msg.select(-1), { type: 'select', id: -1 }],
    ['geometry with negative desktop coordinates', () => msg.geometry(1, { left: -1920, top: -5, width: 800, height: 600 }),
      { type: 'geometry', id: 1, left: -1920, top: -5, width: 800, height: 600 }],
    ['add SD with a page', () => msg.add(SD, { sdPage: 14, screenOnly: true }), { type: 'add', displayType: 5, sdPage: 14 }],
    ['add SD following the simulator', () => msg.add(SD, { sdPage: -1 }), { type: 'add', displayType: 5, sdPage: -1 }],
    ['add MCDU screen only', () => msg.add(MCDU, { sdPage: 3, screenOnly: true }), { type: 'add', displayType: 6, screenOnly: true }],
    ['add MCDU full device', () => msg.add(MCDU, {}), { type: 'add', displayType: 6, screenOnly: false }],
    ['add PFD sends neither choice', () => msg.add(PFD, { sdPage: 3, screenOnly: true }), { type: 'add', displayType: 0 }],
    ['remove', () => msg.remove(0), { type: 'remove', id: 0 }],
    ['key with modifiers', () => msg.key('ArrowLeft', { shift: true, ctrl: 1 }),
      { type: 'key', key: 'ArrowLeft', ctrl: false, shift: true, alt: false }],
    ['new', () => msg.action('new'), { type: 'action', action: 'new' }],
    ['load keeps a leading blank', () => msg.action('load', { path: ' /x/a.xml' }), { type: 'action', action: 'load', path: ' /x/a.xml' }],
    ['saveAs', () => msg.action('saveAs', { path: '/x/b.xml' }), { type: 'action', action: 'saveAs', path: '/x/b.xml' }],
    ['quitSaveAs', () => msg.action('quitSaveAs', { path: 'C:\\orv\\c.xml' }), { type: 'action', action: 'quitSaveAs', path: 'C:\\orv\\c.xml' }],
    ['openRecent', () => msg.action('openRecent', { path: '/r.xml' }), { type: 'action', action: 'openRecent', path: '/r.xml' }],
    ['newFromTemplate', () => msg.action('newFromTemplate', { template: 'demo-dual.xml' }),
      { type: 'action', action: 'newFromTemplate', template: 'demo-dual.xml' }],
    ['quitNow', () => msg.action('quitNow'), { type: 'action', action: 'quitNow' }],
    ['quitSave', () => msg.action('quitSave'), { type: 'action', action: 'quitSave' }],
    ['port option', () => msg.setRuntimeOption('port', 9099),
      { type: 'action', action: 'setRuntimeOption', option: 'port', value: 9099 }],
    ['flag option', () => msg.setRuntimeOption('noStartupTexts', false),
      { type: 'action', action: 'setRuntimeOption', option: 'noStartupTexts', value: false }],
    ['fsList of the working directory', () => msg.fsList(''), { type: 'fsList', path: '' }],
    ['hello', () => msg.hello(), { type: 'hello' }],
    ['ping', () => msg.ping(), { type: 'ping' }],
  ];
  for (const [name, build, expected] of cases) {
    it(name, () => assert.deepEqual(build(), expected));
  }

  it('refuses what the program would drop in silence', () => {
    const refused = [
      ['fractional geometry', () => msg.geometry(0, { left: 10.5, top: 0, width: 100, height: 100 })],
      ['geometry as text', () => msg.geometry(0, { left: '10', top: 0, width: 100, height: 100 })],
      ['missing height', () => msg.geometry(0, { left: 1, top: 0, width: 100 })],
      ['fractional id', () => msg.select(0.5)],
      ['load without path', () => msg.action('load', { path: '  \t' })],
      ['saveAs with no path member', () => msg.action('saveAs')],
      ['unknown action', () => msg.action('frobnicate')],
      ['port 0', () => msg.setRuntimeOption('port', 0)],
      ['port 65536', () => msg.setRuntimeOption('port', 65536)],
      ['port as text', () => msg.setRuntimeOption('port', '9099')],
      ['flag as text', () => msg.setRuntimeOption('allowPositionTuning', 'true')],
      ['unknown option', () => msg.setRuntimeOption('volume', 3)],
    ];
    for (const [name, build] of refused) assert.throws(build, undefined, name);
  });
});

describe('parseWholeNumber', () => {
  it('takes plain whole numbers only', () => {
    const cases = [
      ['42', 42], [' -1920 ', -1920], ['+7', 7], ['0', 0],
      ['', null], ['  ', null], ['12.5', null], ['1e3', null], ['0x10', null], ['12px', null],
      ['9999999999', null],
    ];
    for (const [text, expected] of cases) assert.equal(msg.parseWholeNumber(text), expected, JSON.stringify(text));
  });
});

describe('readConnectionConfig', () => {
  const token = '0123456789abcdef0123456789abcdef';
  it('reads the port and token the program filled in', () => {
    assert.deepEqual(msg.readConnectionConfig(`{"port": "8080", "token": "${token}"}`), { port: 8080, token });
  });
  it('refuses a page whose placeholders were never replaced, or a damaged block', () => {
    const bad = [
      '{"port": "__WS' + '_PORT__", "token": "__WS' + '_TOKEN__"}',
      `{"port": "0", "token": "${token}"}`,
      `{"port": "8080", "token": "${token.toUpperCase()}"}`,
      `{"port": "8080", "token": "${token}0"}`,
      'not json',
    ];
    for (const text of bad) assert.throws(() => msg.readConnectionConfig(text), Error, text);
  });
});

describe('webSocketUrl', () => {
  const token = 'ab'.repeat(16);
  const cases = [
    [{ protocol: 'http:', hostname: 'localhost' }, `ws://localhost:8080/ws?token=${token}`],
    [{ protocol: 'http:', hostname: '192.168.1.20' }, `ws://192.168.1.20:8080/ws?token=${token}`],
    [{ protocol: 'http:', hostname: '[::1]' }, `ws://[::1]:8080/ws?token=${token}`],
    [{ protocol: 'https:', hostname: 'cockpit.local' }, `wss://cockpit.local:8080/ws?token=${token}`],
  ];
  for (const [location, expected] of cases) {
    it(`on ${location.protocol}//${location.hostname}`, () => assert.equal(msg.webSocketUrl(location, 8080, token), expected));
  }
});

describe('normalizeState', () => {
  it('fills every member and drops a selection outside the list', () => {
    const state = msg.normalizeState({
      type: 'state',
      selectedIndex: 3,
      displays: [{ id: 0, type: 1, color: 'red;background:url(x)', name: 'Left ND', left: 1, top: 2, width: 3, height: 4, sdPage: null }],
    });
    assert.equal(state.selectedIndex, -1);
    assert.equal(state.configPath, '');
    assert.deepEqual(state.monitors, []);
    assert.equal(state.displays[0].color, '#000000', 'a colour is only ever a #RRGGBB value');
    assert.equal(state.displays[0].sdPage, null);
  });
  it('keeps a valid selection and SD page', () => {
    const state = msg.normalizeState({
      selectedIndex: 0,
      displays: [{ id: 0, type: 5, color: '#FF9F1C', name: 'SD', sdPage: 14, sdPageName: 'Electrical (DC)' }],
    });
    assert.equal(state.selectedIndex, 0);
    assert.equal(state.displays[0].sdPage, 14);
  });
});

describe('normalizeFileList', () => {
  it('lists folders first, then files, by name without regard to case', () => {
    const list = msg.normalizeFileList({
      cwd: '/home/pilot', parent: '/home',
      entries: [
        { name: 'b.xml', path: '/home/pilot/b.xml', directory: false },
        { name: 'Zulu', path: '/home/pilot/Zulu', directory: true },
        { name: 'A.xml', path: '/home/pilot/A.xml', directory: false },
        { name: 'alpha', path: '/home/pilot/alpha', directory: true },
        { name: 'file10.xml', path: '/home/pilot/file10.xml', directory: false },
        { name: 'file9.xml', path: '/home/pilot/file9.xml', directory: false },
        { name: '', path: '', directory: false },
      ],
    });
    assert.deepEqual(list.entries.map((e) => e.name), ['alpha', 'Zulu', 'A.xml', 'b.xml', 'file9.xml', 'file10.xml']);
    assert.equal(list.parent, '/home');
  });
});
