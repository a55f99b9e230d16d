// The page when the connection goes away, and after the program says goodbye. Each page has
// Playwright's clock installed, so the page's 30 seconds pass at the test's command.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, afterEach, before, describe, it } from 'node:test';

import { launchBrowser, openPage, startProgram, waitUntilShown } from './harness.js';

// What the display application's own configuration file holds in controller mode.
const DISPLAY_APP_CONFIG = [
  '<network>', '<port>9200</port>', '</network>', '',
  '<screen>', '<index>0</index>', '<left>40</left>', '<top>40</top>', '<width>400</width>',
  '<height>400</height>', '<border>0</border>', '</screen>', '',
  '<screen>', '<index>2</index>', '<left>500</left>', '<top>40</top>', '<width>400</width>',
  '<height>400</height>', '<border>0</border>', '</screen>', '',
].join('\n');

let browser;
let programs = [];

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});
afterEach(async () => {
  await browser.closePages();
  for (const program of programs) await program.stop();
  programs = [];
});

async function start(options) {
  const program = await startProgram(options);
  programs.push(program);
  return program;
}

const rowCount = (page) => page.locator('#displayRows tr').count();

describe('connection life cycle', () => {
  it('shows the connection-lost dialog once the program has been away for 30 seconds', async () => {
    const program = await start();
    const { page } = await openPage(browser, program.url, { clock: true });
    program.child.kill('SIGKILL');

    await page.waitForSelector('#statusLine[data-status="down"]');
    assert.match(await page.textContent('#statusLine'), /Connection lost/);
    assert.equal(await page.evaluate(() => document.body.classList.contains('orv-offline')), true);
    assert.equal(await rowCount(page), 1, 'the last layout stays in view');
    await page.clock.fastForward(25000);
    assert.equal(await page.isVisible('#connectionLostBackdrop'), false);
    await page.clock.fastForward(6000);
    await page.waitForSelector('#connectionLostBackdrop:not([hidden])');
    assert.match(await page.textContent('#connectionLostBackdrop'),
      /The connection has been unavailable for 30 seconds\. You can reload the page or close it\./);
    assert.equal(await page.textContent('#connectionLostReloadBtn'), 'Reload Page');
    assert.equal(await page.textContent('#connectionLostCloseBtn'), 'Close Page');

    // The program started again on the same port has a token of its own: the page's further
    // attempts carry the old one and are refused, so the dialog stays.
    const again = await start({ port: program.port, controller: DISPLAY_APP_CONFIG });
    const refused = /Rejected WebSocket upgrade: missing or invalid token/;
    for (let i = 0; i < 50 && !refused.test(again.log()); i++) {
      await page.clock.fastForward(1000);
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.match(again.log(), refused);
    assert.notEqual(await page.getAttribute('#statusLine', 'data-status'), 'open');
    assert.equal(await page.isVisible('#connectionLostBackdrop'), true);

    // Reloading fetches the page with the new token, and it shows the new program's document.
    await page.click('#connectionLostReloadBtn');
    await waitUntilShown(page);
    assert.equal(await rowCount(page), 2);
    assert.equal(await page.isVisible('#connectionLostBackdrop'), false);
    assert.equal(await page.textContent('#pathBadge'), join(again.appDir, 'ORV_config.xml'));
  });

  it('offers Reconnect after a goodbye in controller mode, and connects again on request', async () => {
    const program = await start({ controller: DISPLAY_APP_CONFIG });
    const { page } = await openPage(browser, program.url, { clock: true });
    assert.equal(await rowCount(page), 2, 'the display application\'s own file is edited');
    assert.equal(await page.inputValue('#optPort'), '9200');
    assert.equal(await page.isVisible('#dirtyBadge'), false);

    // A clean document is left without asking.
    await page.click('#fileBtn');
    await page.click('[data-file-action="quit"]');
    await page.waitForSelector('#thankYouBackdrop:not([hidden])');
    assert.equal(await page.isVisible('#quitDialogBackdrop'), false);
    assert.equal(await page.textContent('#thankYouReconnectText'), 'Please click below to reconnect');
    assert.equal(await page.isVisible('#thankYouReconnectBtn'), true);
    // Closed is not lost: no dialog and no attempts of its own.
    await page.clock.fastForward(40000);
    assert.equal(await page.isVisible('#connectionLostBackdrop'), false);
    assert.equal(await page.textContent('#statusLine'), 'Closed');
    assert.equal(program.child.exitCode, null, 'the program keeps running in controller mode');

    await page.click('#thankYouReconnectBtn');
    await waitUntilShown(page);
    assert.equal(await page.isVisible('#thankYouBackdrop'), false);
    assert.equal(await page.textContent('#statusLine'), 'Connected');
    assert.equal(await rowCount(page), 2);
  });

  it('ends the program in interactive mode once its last page has gone', async () => {
    const program = await start();
    const first = (await openPage(browser, program.url)).page;
    const second = (await openPage(browser, program.url)).page;
    await first.close();
    // The program still answers the page that is left.
    await second.click('#displayRows tr[data-id="0"]');
    await second.waitForSelector('#displayRows tr[data-id="0"][aria-selected="true"]');
    await second.close();
    assert.equal(await program.exited, 0);
  });
});
