// The remote-control page in headless Chromium against the program that serves it (see
// harness.js). Each case gets a program of its own (it starts in a fraction of a second), so
// every case begins with the template's one window; the browser is shared.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';

import { launchBrowser, openPage, startProgram } from './harness.js';

let browser;
let program;
let requestLogs;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});
beforeEach(async () => {
  program = await startProgram();
  requestLogs = [];
});
afterEach(async () => {
  // Whatever else a test did, no page ever asked another host for anything.
  const origin = new URL(program.url).origin;
  for (const log of requestLogs) {
    const foreign = log.filter((u) => new URL(u).origin !== origin && !u.startsWith('data:'));
    assert.deepEqual(foreign, [], 'requests to other hosts');
  }
  await browser.closePages();
  await program.stop();
});

async function open(options) {
  const opened = await openPage(browser, program.url, options);
  requestLogs.push(opened.requests);
  return opened;
}

/** Rows of the "Configured Displays" table as [id, name, pos, size]. */
async function rows(page) {
  return page.$$eval('#displayRows tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.innerText.trim())));
}

/** Screen position of a desktop position on the canvas. */
async function toScreen(page, x, y) {
  const box = await page.locator('#topology').boundingBox();
  const view = await page.$eval('#topology', (c) => ({
    scale: Number(c.dataset.scale), originX: Number(c.dataset.originX), originY: Number(c.dataset.originY),
  }));
  return { x: box.x + view.originX + x * view.scale, y: box.y + view.originY + y * view.scale, scale: view.scale };
}

/** The geometry a table row shows, as numbers. */
async function geometryOf(page, id) {
  const row = (await rows(page))[id];
  const [left, top] = row[2].split(',').map((s) => Number(s.trim()));
  const [width, height] = row[3].split('\u00d7').map((s) => Number(s.trim()));
  return { left, top, width, height };
}

async function waitForGeometry(page, id, expected) {
  await page.waitForFunction(([rowId, want]) => {
    const tr = document.querySelector(`#displayRows tr[data-id="${rowId}"]`);
    return tr && tr.cells[2].innerText.trim() === want[0] && tr.cells[3].innerText.trim() === want[1];
  }, [id, [`${expected.left}, ${expected.top}`, `${expected.width} \u00d7 ${expected.height}`]]);
}

async function addDisplay(page, typeName, { sdPage } = {}) {
  await page.click('#addBtn');
  await page.locator('#addTypeList button', { hasText: new RegExp(`^${typeName}$`) }).click();
  if (sdPage !== undefined) await page.selectOption('#addSdSelect', { label: sdPage });
  await page.click('#addConfirmBtn');
}

describe('remote-control page', () => {
  it('serves a page with its port and token filled in, and shows the starting layout', async () => {
    const html = await (await fetch(program.url)).text();
    assert.ok(!html.includes('__WS_PORT__') && !html.includes('__WS_TOKEN__'));
    assert.match(html, /"token": "[0-9a-f]{32}"/);
    assert.match(html, new RegExp(`"port": "${new URL(program.url).port}"`));

    const { page, errors } = await open();
    assert.equal(await page.title(), 'Velmar Display App Configuration');
    assert.equal(await page.textContent('h1'), 'Velmar Display App Configuration');
    assert.equal(await page.textContent('#statusLine'), 'Connected');
    assert.deepEqual(await rows(page), [['0', 'Left PFD', '120, 100', '520 \u00d7 520']]);
    assert.equal(await page.textContent('#pathBadge'), '(unsaved)');
    assert.equal(await page.isVisible('#dirtyBadge'), true, 'a template is an unsaved document');
    assert.equal(await page.textContent('#versionBadge'), '1.0.3');
    assert.equal(await page.inputValue('#optPort'), '9099');
    assert.equal(await page.isChecked('#optNoStartupTexts'), true);
    assert.equal(await page.isDisabled('#removeBtn'), true, 'nothing selected yet');

    // The canvas shows the window in its colour (#FF6B6B, drawn translucent) at its place.
    const centre = await toScreen(page, 120 + 260, 100 + 260);
    const box = await page.locator('#topology').boundingBox();
    const pixel = await page.$eval('#topology', (c, [x, y]) => {
      const dpr = window.devicePixelRatio || 1;
      return [...c.getContext('2d').getImageData(Math.round(x * dpr), Math.round(y * dpr), 1, 1).data];
    }, [centre.x - box.x + 40 * centre.scale, centre.y - box.y + 200 * centre.scale]);
    assert.ok(pixel[3] > 0 && pixel[0] > pixel[2] + 40, `window colour on the canvas, got ${pixel}`);
    assert.deepEqual(errors, []);
  });

  it('adds an SD window with a page, selects it, and greys the single ND once one is added', async () => {
    const { page } = await open();
    await page.click('#addBtn');
    assert.equal(await page.isDisabled('#addConfirmBtn'), true, 'Add waits for a type');
    await page.locator('#addTypeList button', { hasText: /^SD$/ }).click();
    assert.equal(await page.isVisible('#addSdSection'), true);
    assert.equal(await page.isVisible('#addScreenOnlySection'), false);
    await page.selectOption('#addSdSelect', { label: 'Electrical (DC)' });
    await page.click('#addConfirmBtn');

    await page.waitForFunction(() => document.querySelectorAll('#displayRows tr').length === 2);
    const added = (await rows(page))[1];
    assert.equal(added[0], '1');
    assert.match(added[1], /^SD\s*Electrical \(DC\)$/);
    assert.equal(await page.getAttribute('#displayRows tr[data-id="1"]', 'aria-selected'), 'true');
    assert.equal(await page.textContent('#inspSdPage'), 'Electrical (DC)');
    assert.equal(await page.isDisabled('#removeBtn'), false);

    await page.click('#addBtn');
    await page.locator('#addTypeList button', { hasText: /^MCDU 1$/ }).click();
    assert.equal(await page.isVisible('#addScreenOnlySection'), true, 'MCDU offers screen only');
    assert.equal(await page.isVisible('#addSdSection'), false);
    await page.click('#addCancelBtn');

    await addDisplay(page, 'Left ND');
    await page.waitForFunction(() => document.querySelectorAll('#displayRows tr').length === 3);
    await page.click('#addBtn');
    await page.waitForSelector('#addTypeList button[data-type-index="1"]:disabled');
    assert.equal(await page.isDisabled('#addTypeList button[data-type-index="3"]'), false, 'Right ND is still free');
    assert.equal(await page.isDisabled('#addTypeList button[data-type-index="0"]'), false, 'PFDs allow several');
  });

  it('moves a window by dragging it and resizes it by Shift+dragging a corner', async () => {
    const { page } = await open();
    // Alt keeps edges from snapping to whatever monitors the program reports.
    const grab = await toScreen(page, 120 + 200, 100 + 200);
    await page.mouse.move(grab.x, grab.y);
    await page.mouse.down();
    await page.keyboard.down('Alt');
    for (let i = 1; i <= 5; i++) await page.mouse.move(grab.x + 20 * i, grab.y + 10 * i);
    await page.mouse.up();
    await page.keyboard.up('Alt');
    const moved = { left: Math.round(120 + 100 / grab.scale), top: Math.round(100 + 50 / grab.scale), width: 520, height: 520 };
    await waitForGeometry(page, 0, moved);
    assert.equal(await page.getAttribute('#displayRows tr[data-id="0"]', 'aria-selected'), 'true',
      'pressing on a window selects it');
    assert.equal(await page.isVisible('#dirtyBadge'), true);
    // The program holds the new place: a page opened now is drawn from its state alone.
    const late = (await open()).page;
    assert.deepEqual(await geometryOf(late, 0), moved);

    const corner = await toScreen(page, moved.left + moved.width, moved.top + moved.height);
    await page.keyboard.down('Shift');
    await page.mouse.move(corner.x - 2, corner.y - 2);
    await page.mouse.down();
    await page.keyboard.down('Alt');
    for (let i = 1; i <= 4; i++) await page.mouse.move(corner.x - 2 - 15 * i, corner.y - 2 - 5 * i);
    await page.mouse.up();
    await page.keyboard.up('Alt');
    await page.keyboard.up('Shift');
    await waitForGeometry(page, 0, {
      ...moved, width: Math.round(moved.left + moved.width - 60 / corner.scale) - moved.left,
      height: Math.round(moved.top + moved.height - 20 / corner.scale) - moved.top,
    });

    // A press on empty canvas clears the selection.
    const box = await page.locator('#topology').boundingBox();
    await page.mouse.click(box.x + 4, box.y + 4);
    await page.waitForSelector('#displayRows tr[aria-selected="true"]', { state: 'detached' });
    assert.equal(await page.isVisible('#inspectorEmpty'), true);
  });

  it('resizes the selected window by touch on a corner handle, where there is no Shift key', async () => {
    const { page } = await open();
    await page.click('#displayRows tr[data-id="0"]');
    await page.waitForSelector('#displayRows tr[aria-selected="true"]');
    const corner = await toScreen(page, 120 + 520, 100 + 520);
    await page.evaluate(([x, y]) => {
      const canvas = document.getElementById('topology');
      const touch = (type, px, py) => canvas.dispatchEvent(new PointerEvent(type, {
        pointerId: 7, pointerType: 'touch', isPrimary: true, clientX: px, clientY: py, bubbles: true, cancelable: true,
      }));
      touch('pointerdown', x + 3, y + 3);
      for (let i = 1; i <= 4; i++) touch('pointermove', x + 3 + 10 * i, y + 3 + 5 * i);
      touch('pointerup', x + 43, y + 23);
    }, [corner.x, corner.y]);
    await waitForGeometry(page, 0, {
      left: 120, top: 100, width: Math.round(640 + 40 / corner.scale) - 120, height: Math.round(620 + 20 / corner.scale) - 100,
    });
  });

  it('places the selected window exactly through the inspector', async () => {
    const { page } = await open();
    await page.click('#displayRows tr[data-id="0"]');
    await page.waitForSelector('#inspectorForm:not([hidden])');
    assert.equal(await page.inputValue('#inspLeft'), '120');
    assert.equal(await page.textContent('#inspBorder'), '10 px');
    assert.equal(await page.textContent('#inspScreenOnly'), 'No');

    await page.fill('#inspLeft', '-300');
    await page.press('#inspLeft', 'Enter');
    await waitForGeometry(page, 0, { left: -300, top: 100, width: 520, height: 520 });

    await page.fill('#inspTop', '48');
    await page.fill('#inspWidth', '640');
    await page.press('#inspWidth', 'Tab'); // leaving the field applies both edits
    await waitForGeometry(page, 0, { left: -300, top: 48, width: 640, height: 520 });

    await page.fill('#inspHeight', '12');
    assert.equal(await page.getAttribute('#inspHeight', 'class').then((c) => c.includes('is-invalid')), true);
    await page.press('#inspHeight', 'Enter');
    await page.click('h1');
    assert.equal(await page.inputValue('#inspHeight'), '520', 'a refused value gives way to the real one');
    assert.deepEqual(await geometryOf(page, 0), { left: -300, top: 48, width: 640, height: 520 });
  });

  it('nudges the selection with the keys, but not while typing in a field', async () => {
    const { page } = await open();
    const at = await toScreen(page, 300, 300);
    await page.mouse.click(at.x, at.y);
    await page.waitForSelector('#displayRows tr[aria-selected="true"]');
    await page.keyboard.press('ArrowRight');
    await waitForGeometry(page, 0, { left: 130, top: 100, width: 520, height: 520 });
    await page.keyboard.press('Control+ArrowUp');
    await waitForGeometry(page, 0, { left: 130, top: 99, width: 520, height: 520 });
    await page.keyboard.press('Shift+ArrowDown');
    await waitForGeometry(page, 0, { left: 130, top: 99, width: 520, height: 530 });
    await page.keyboard.press('+');
    await page.waitForFunction(() => document.getElementById('inspBorder').textContent === '11 px');

    await page.focus('#optPort');
    await page.keyboard.press('-');
    await page.keyboard.press('ArrowLeft');
    await page.focus('#topology');
    await page.keyboard.press('ArrowDown');
    await waitForGeometry(page, 0, { left: 130, top: 109, width: 520, height: 530 });
    assert.equal(await page.textContent('#inspBorder'), '11 px', 'keys typed into a field stay there');
  });

  it('saves under a new name through the file dialog', async () => {
    const { page } = await open();
    await page.click('#fileBtn');
    await page.click('[data-file-action="saveAs"]');
    await page.waitForSelector('#fileDialogBackdrop:not([hidden])');
    await page.waitForFunction(() => document.getElementById('fileDialogPath').textContent !== '');
    assert.equal(await page.textContent('#fileDialogTitle'), 'Select File');
    assert.equal(await page.isVisible('#fileDialogNameSection'), true);
    await page.fill('#fileDialogNameInput', 'cockpit');
    const cwd = await page.textContent('#fileDialogPath');
    await page.click('#fileDialogConfirmBtn');

    const saved = join(cwd, 'cockpit.xml');
    await page.waitForFunction((p) => document.getElementById('pathBadge').textContent === p, saved);
    assert.equal(await page.isVisible('#dirtyBadge'), false, 'saved: no unsaved changes');
    assert.equal(await page.isVisible('#fileDialogBackdrop'), false);
    assert.ok(existsSync(saved));
    assert.match(readFileSync(saved, 'utf8'), /<screen>/);

    // The new file is now the first recent file; Save writes to it without asking.
    await page.click('#fileBtn');
    await page.waitForSelector(`#recentList [data-path="${saved}"]`);
    await page.keyboard.press('Escape');
    await page.click('#displayRows tr[data-id="0"]');
    await page.waitForSelector('#displayRows tr[aria-selected="true"]');
    await page.focus('#topology');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector('#dirtyBadge:not([hidden])');
    await page.keyboard.press('Control+s');
    await page.waitForSelector('#dirtyBadge', { state: 'hidden' });
    assert.match(readFileSync(saved, 'utf8'), /<left>130<\/left>/);

    // A recent file deleted behind the program's back is marked and cannot be chosen.
    rmSync(saved);
    await page.click('#fileBtn');
    await page.waitForSelector(`#recentList [data-path="${saved}"]:disabled`);
    assert.match(await page.textContent(`#recentList [data-path="${saved}"]`), /missing/);
  });

  it('opens a file through the file dialog, asking first about unsaved changes', async () => {
    const { page } = await open();
    await page.click('#fileBtn');
    await page.click('[data-file-action="saveAs"]');
    await page.fill('#fileDialogNameInput', 'one.xml');
    await page.click('#fileDialogConfirmBtn');
    await page.waitForSelector('#dirtyBadge', { state: 'hidden' });
    await addDisplay(page, 'EWD');
    await page.waitForSelector('#dirtyBadge:not([hidden])');

    await page.click('#fileBtn');
    await page.click('[data-file-action="open"]');
    assert.equal(await page.isVisible('#discardDialogBackdrop'), true);
    await page.click('#discardConfirmBtn');
    await page.waitForSelector('#fileDialogBackdrop:not([hidden])');
    assert.equal(await page.isVisible('#fileDialogNameSection'), false);
    assert.equal(await page.isDisabled('#fileDialogConfirmBtn'), true, 'Open waits for a file');
    await page.locator('#fileEntryList button', { hasText: 'one.xml' }).click();
    assert.equal(await page.textContent('#fileDialogConfirmBtn'), 'Open');
    await page.click('#fileDialogConfirmBtn');
    await page.waitForFunction(() => document.querySelectorAll('#displayRows tr').length === 1);
    assert.equal(await page.isVisible('#dirtyBadge'), false);
  });

  it('asks before quitting with unsaved changes, then shows the closing screen', async () => {
    const { page } = await open();
    await page.click('#fileBtn');
    await page.click('[data-file-action="quit"]');
    await page.waitForSelector('#quitDialogBackdrop:not([hidden])');
    assert.equal(await page.textContent('#quitDialogTitle'), 'Unsaved changes');
    await page.click('#quitCancelBtn');
    assert.equal(await page.isVisible('#quitDialogBackdrop'), false);
    assert.equal(await page.isVisible('#thankYouBackdrop'), false);

    await page.click('#fileBtn');
    await page.click('[data-file-action="quit"]');
    await page.click('#quitDiscardBtn');
    await page.waitForSelector('#thankYouBackdrop:not([hidden])');
    assert.match(await page.textContent('#thankYouBackdrop'), /Thank you for using the Velmar Display App Configuration/);
    assert.equal(await page.isVisible('#thankYouReconnectBtn'), false, 'the program has ended: nothing to reconnect to');
    assert.equal(await program.exited, 0, 'the program ends normally');
  });

  it('saves an unnamed document through the file dialog when quitting asks to save', async () => {
    const { page } = await open();
    await page.click('#fileBtn');
    await page.click('[data-file-action="quit"]');
    await page.click('#quitSaveBtn');
    await page.waitForSelector('#fileDialogBackdrop:not([hidden])');
    await page.fill('#fileDialogNameInput', 'last.xml');
    assert.equal(await page.textContent('#fileDialogConfirmBtn'), 'Save');
    await page.click('#fileDialogConfirmBtn');
    await page.waitForSelector('#thankYouBackdrop:not([hidden])');
    assert.equal(await program.exited, 0);
    assert.match(readFileSync(join(program.workDir, 'last.xml'), 'utf8'), /<left>120<\/left>/);
  });

  it('shows every change of one page on a second page', async () => {
    const first = (await open()).page;
    const second = (await open()).page;
    await first.click('#displayRows tr[data-id="0"]');
    await second.waitForSelector('#displayRows tr[data-id="0"][aria-selected="true"]');
    await first.focus('#topology');
    await first.keyboard.press('ArrowLeft');
    await waitForGeometry(second, 0, { left: 110, top: 100, width: 520, height: 520 });
    await addDisplay(first, 'ISI');
    await second.waitForFunction(() => document.querySelectorAll('#displayRows tr').length === 2);
    await first.click('#optPositionTuning');
    await second.waitForFunction(() => document.getElementById('optPositionTuning').checked);
    await first.fill('#optPort', '9100');
    await first.press('#optPort', 'Enter');
    await second.waitForFunction(() => document.getElementById('optPort').value === '9100');
    await first.click('#removeBtn');
    await first.click('#removeConfirmBtn');
    await second.waitForFunction(() => document.querySelectorAll('#displayRows tr').length === 1);
    assert.equal(await second.isDisabled('#removeBtn'), true);
  });

  it('works where crypto.subtle does not exist', async () => {
    const { page, errors } = await open({ withoutSubtle: true });
    assert.equal(await page.evaluate(() => typeof globalThis.crypto.subtle), 'undefined');
    assert.equal(await page.getAttribute('html', 'data-envelope'), 'noble');
    await page.click('#displayRows tr[data-id="0"]');
    await page.focus('#topology');
    await page.keyboard.press('ArrowDown');
    await waitForGeometry(page, 0, { left: 120, top: 110, width: 520, height: 520 });
    assert.deepEqual(errors, []);
  });

  it('uses WebCrypto where it exists', async () => {
    const { page } = await open();
    assert.equal(await page.getAttribute('html', 'data-envelope'), 'webcrypto');
  });
});
