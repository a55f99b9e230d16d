// The page when the connection goes away, and after the program says goodbye. A browser of
// their own: the fake clock these tests install covers a whole browser context.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, it } from 'node:test';

import { launchBrowser, startProgram } from './harness.js';

let browser;
let program;

beforeEach(async () => {
  browser = await launchBrowser();
});
afterEach(async () => {
  await browser.close();
  await program.stop();
});

async function openWithClock(url) {
  const page = await browser.context.newPage();
  await page.clock.install();
  await page.goto(url);
  await page.waitForSelector('#statusLine[data-status="open"]');
  await page.waitForSelector('#displayRows tr');
  return page;
}

describe('connection life cycle', () => {
  it('shows the connection-lost dialog once the program has been away for 30 seconds', async () => {
    program = await startProgram();
    const page = await openWithClock(program.url);
    if (program.kind === 'fake') program.fake.setAvailable(false);
    else program.child.kill('SIGKILL');

    await page.waitForSelector('#statusLine[data-status="down"]');
    assert.match(await page.textContent('#statusLine'), /Connection lost/);
    assert.equal(await page.evaluate(() => document.body.classList.contains('orv-offline')), true);
    assert.deepEqual((await page.$$eval('#displayRows tr', (r) => r.length)), 1, 'the last layout stays in view');
    await page.clock.fastForward(25000);
    assert.equal(await page.isVisible('#connectionLostBackdrop'), false);
    await page.clock.fastForward(6000);
    await page.waitForSelector('#connectionLostBackdrop:not([hidden])');
    assert.match(await page.textContent('#connectionLostBackdrop'),
      /The connection has been unavailable for 30 seconds\. You can reload the page or close it\./);
    assert.equal(await page.textContent('#connectionLostReloadBtn'), 'Reload Page');
    assert.equal(await page.textContent('#connectionLostCloseBtn'), 'Close Page');

    if (program.kind === 'fake') {
      // The page keeps trying: once the program answers again, the dialog goes by itself.
      program.fake.setAvailable(true);
      await page.clock.fastForward(6000);
      await page.waitForSelector('#statusLine[data-status="open"]');
      assert.equal(await page.isVisible('#connectionLostBackdrop'), false);
    }
  });

  it('offers Reconnect after a goodbye that allows one, and connects again on request', async (t) => {
    program = await startProgram({ controller: true });
    if (program.kind === 'real') {
      t.skip('the program is started in interactive mode here, where quitting ends it');
      return;
    }
    const page = await openWithClock(program.url);
    await page.click('#fileBtn');
    await page.click('[data-file-action="quit"]');
    await page.click('#quitDiscardBtn');
    await page.waitForSelector('#thankYouBackdrop:not([hidden])');
    assert.equal(await page.textContent('#thankYouReconnectText'), 'Please click below to reconnect');
    assert.equal(await page.isVisible('#thankYouReconnectBtn'), true);
    // Closed is not lost: no dialog and no attempts of its own.
    await page.clock.fastForward(40000);
    assert.equal(await page.isVisible('#connectionLostBackdrop'), false);
    assert.equal(await page.textContent('#statusLine'), 'Closed');

    await page.click('#thankYouReconnectBtn');
    await page.waitForSelector('#statusLine[data-status="open"]');
    assert.equal(await page.isVisible('#thankYouBackdrop'), false);
    assert.equal(await page.textContent('#statusLine'), 'Connected');
  });
});
