// Renders docs/page-desktop.png (1440 x 900) and docs/page-tablet.png (820 x 1180) from the
// page served by the stand-in program, with a small cockpit laid out.
//
// run: node web/test/browser/take_screenshots.mjs
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, openPage, startProgram } from './harness.js';

const docs = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'docs');
delete process.env.ORV_BINARY; // the stand-in's two monitors make the better picture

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
  await page.click('#fileBtn');
  await page.locator('[data-file-action="template"]', { hasText: 'demo-dual.xml' }).click();
  await page.click('#discardConfirmBtn');
  await page.waitForFunction(() => document.querySelectorAll('#displayRows tr').length === 2);
  const select = async (id) => {
    await page.click(`#displayRows tr[data-id="${id}"]`);
    await page.waitForSelector(`#displayRows tr[data-id="${id}"][aria-selected="true"]`);
  };
  await select(0);
  await place(40, 40, 480, 480);
  await select(1);
  await place(560, 40, 480, 480);
  await add('Left ND');
  await place(560, 560, 480, 480);
  await add('EWD');
  await place(1080, 40, 480, 480);
  await add('SD', 'Engine');
  await place(1080, 560, 480, 480);
  await add('MCDU 1');
  await place(1990, 120, 560, 420);
  await add('ISI');
  await place(2620, 140, 300, 300);
  await add('DCDU 1');
  await place(1990, 600, 480, 360);
  await page.click('#displayRows tr[data-id="3"]');
  await page.waitForSelector('#displayRows tr[data-id="3"][aria-selected="true"]');
  await page.mouse.move(5, 5);
}

const program = await startProgram();
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, program.url);
  await layOut(page);
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(docs, 'page-desktop.png') });
  await page.setViewportSize({ width: 820, height: 1180 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(docs, 'page-tablet.png') });
} finally {
  await browser.close();
  await program.stop();
}
