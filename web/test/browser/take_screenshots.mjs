// Renders docs/page-desktop.png (1440 x 900) and docs/page-tablet.png (820 x 1180): the page
// served by the program, with a small cockpit laid out on one monitor. The program runs on a
// virtual X server (Xvfb) with a 1920 x 1080 screen, so that the monitor it reports is that of
// a cockpit PC rather than the 1024 x 768 of SDL's dummy driver.
//
// run: ORV_BINARY=build/src/orvconfig node web/test/browser/take_screenshots.mjs
import { spawn } from 'node:child_process';
import { join } from 'node:path';

import { launchBrowser, openPage, startProgram } from './harness.js';

const docs = join(import.meta.dirname, '..', '..', '..', 'docs');

async function startXvfb() {
  // Xvfb writes the display number it picked to the descriptor given.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1920x1080x24'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((done, fail) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) done(`:${text.trim()}`);
    });
    xvfb.once('exit', () => fail(new Error('Xvfb ended early')));
  });
  return { display, stop: () => xvfb.kill('SIGTERM') };
}

async function layOut(page) {
  const add = async (name, sdPage) => {
    const rows = await page.locator('#displayRows tr').count();
    await page.click('#addBtn');
    await page.locator('#addTypeList button', { hasText: new RegExp(`^${name}$`) }).click();
    if (sdPage) await page.selectOption('#addSdSelect', { label: sdPage });
    await page.click('#addConfirmBtn');
    await page.waitForFunction((n) => document.querySelectorAll('#displayRows tr').length === n, rows + 1);
  };
  const place = async (left, top, width, height) => {
    for (const [id, value] of [['#inspLeft', left], ['#inspTop', top], ['#inspWidth', width], ['#inspHeight', height]]) {
      await page.fill(id, String(value));
    }
    await page.press('#inspHeight', 'Enter');
    await page.waitForFunction((want) => document.querySelector('#displayRows tr.orv-selected td:nth-child(3)')
      ?.innerText.trim() === want, `${left}, ${top}`);
  };
  const select = async (id) => {
    await page.click(`#displayRows tr[data-id="${id}"]`);
    await page.waitForSelector(`#displayRows tr[data-id="${id}"][aria-selected="true"]`);
  };
  await page.click('#fileBtn');
  await page.locator('[data-file-action="template"]', { hasText: 'demo-dual.xml' }).click();
  await page.click('#discardConfirmBtn');
  await page.waitForFunction(() => document.querySelectorAll('#displayRows tr').length === 2);
  await select(0);
  await place(40, 40, 420, 420);
  await select(1);
  await place(1460, 40, 420, 420);
  await add('Left ND');
  await place(500, 40, 420, 420);
  await add('EWD');
  await place(960, 40, 420, 420);
  await add('SD', 'Engine');
  await place(960, 500, 420, 420);
  await add('MCDU 1');
  await place(40, 520, 480, 360);
  await add('ISI');
  await place(560, 540, 300, 300);
  await add('DCDU 1');
  await place(1440, 540, 400, 300);
  await select(3);
  await page.mouse.move(5, 5);
}

const xvfb = await startXvfb();
let program = null;
let browser = null;
try {
  program = await startProgram({ env: { DISPLAY: xvfb.display, SDL_VIDEODRIVER: 'x11', LIBGL_ALWAYS_SOFTWARE: '1' } });
  browser = await launchBrowser();
  const { page } = await openPage(browser, program.url);
  await layOut(page);
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(docs, 'page-desktop.png') });
  await page.setViewportSize({ width: 820, height: 1180 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(docs, 'page-tablet.png') });
} finally {
  await browser?.close();
  await program?.stop();
  xvfb.stop();
}
