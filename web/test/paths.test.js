import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { baseName, directoryOf, savePath } from '../src/paths.js';

describe('savePath', () => {
  const cases = [
    ['/home/pilot', 'cockpit.xml', '/home/pilot/cockpit.xml'],
    ['/home/pilot/', 'cockpit.xml', '/home/pilot/cockpit.xml'],
    ['/', 'cockpit.xml', '/cockpit.xml'],
    ['/home/pilot', 'cockpit', '/home/pilot/cockpit.xml'],
    ['/home/pilot', 'cockpit.cfg', '/home/pilot/cockpit.cfg'],
    ['/home/pilot', '  cockpit.xml  ', '/home/pilot/cockpit.xml'],
    ['/home/pilot', '/etc/other.xml', '/etc/other.xml'],
    ['/home/pilot', 'sub/dir.d/layout', '/home/pilot/sub/dir.d/layout.xml'],
    ['C:\\ORV', 'ORV_config.xml', 'C:\\ORV\\ORV_config.xml'],
    ['C:\\', 'a.xml', 'C:\\a.xml'],
    ['C:\\ORV', 'D:\\x.xml', 'D:\\x.xml'],
    ['', 'a.xml', 'a.xml'],
    ['/home/pilot', '   ', ''],
  ];
  for (const [dir, name, expected] of cases) {
    it(`${JSON.stringify(dir)} + ${JSON.stringify(name)}`, () => assert.equal(savePath(dir, name), expected));
  }
});

describe('directoryOf and baseName', () => {
  const cases = [
    ['/home/pilot/a.xml', '/home/pilot', 'a.xml'],
    ['/a.xml', '/', 'a.xml'],
    ['a.xml', '', 'a.xml'],
    ['C:\\ORV\\ORV_config.xml', 'C:\\ORV', 'ORV_config.xml'],
    ['C:\\a.xml', 'C:\\', 'a.xml'],
    ['/home/pilot/', '/home/pilot', 'pilot'],
  ];
  for (const [path, dir, base] of cases) {
    it(path, () => {
      assert.equal(directoryOf(path), dir);
      assert.equal(baseName(path), base);
    });
  }
});
