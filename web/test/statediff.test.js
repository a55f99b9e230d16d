import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { normalizeState } from '../src/protocol.js';
import { changedParts, sameWindowAt } from '../src/statediff.js';

const display = (id, type, left = 0) => ({
  id, type, color: '#FF6B6B', name: `T${type}`, left, top: 0, width: 100, height: 100, border: 0,
  screenOnly: false, sdPage: null, sdPageName: '',
});

function state(overrides = {}) {
  return normalizeState({
    type: 'state', appVersion: '1.0.3', port: 9099, configPath: '', dirty: false, selectedIndex: -1,
    allowPositionTuning: false, noStartupTexts: true,
    networkTargets: [{ interfaceName: 'eth0', address: '10.0.0.2', broadcast: '10.0.0.255' }],
    monitors: [{ id: 1, x: 0, y: 0, width: 1920, height: 1080 }],
    displays: [display(0, 0), display(1, 2), display(2, 4)],
    ...overrides,
  });
}

describe('changedParts', () => {
  it('names everything for the first state', () => {
    assert.equal(changedParts(null, state()).size, 6);
  });

  it('names exactly what differs', () => {
    const base = state();
    const cases = [
      ['nothing', {}, []],
      ['dirty', { dirty: true }, ['header']],
      ['path', { configPath: '/a.xml' }, ['header']],
      ['port', { port: 9100 }, ['options']],
      ['flag', { allowPositionTuning: true }, ['options']],
      ['selection', { selectedIndex: 1 }, ['selection']],
      ['moved window', { displays: [display(0, 0, 5), display(1, 2), display(2, 4)] }, ['displays']],
      ['monitor', { monitors: [{ id: 1, x: 0, y: 0, width: 2560, height: 1440 }] }, ['monitors']],
      ['targets', { networkTargets: [] }, ['networkTargets']],
    ];
    for (const [name, overrides, expected] of cases) {
      assert.deepEqual([...changedParts(base, state(overrides))].sort(), expected.sort(), name);
    }
  });
});

describe('sameWindowAt', () => {
  it('tells whether an id still names the window it named', () => {
    const before = state();
    assert.equal(sameWindowAt(before, state({ displays: [display(0, 0, 50), display(1, 2), display(2, 4)] }), 1), true,
      'a moved window is the same window');
    assert.equal(sameWindowAt(before, state({ displays: [display(0, 2), display(1, 4)] }), 1), false,
      'window 0 removed elsewhere: id 1 is now another window');
    assert.equal(sameWindowAt(before, state({ displays: [display(0, 0), display(1, 2), display(2, 4), display(3, 5)] }), 1),
      false, 'a changed list is not trusted');
    assert.equal(sameWindowAt(before, state({ displays: [display(0, 0), display(1, 9), display(2, 4)] }), 1), false);
    assert.equal(sameWindowAt(before, before, 5), false);
    assert.equal(sameWindowAt(before, before, -1), false);
    assert.equal(sameWindowAt(null, before, 0), false);
  });
});
