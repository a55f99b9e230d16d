// What the browser tests share: the built page, the program that serves it, and a headless
// Chromium. With ORV_BINARY naming the program, each test starts it as
//   ORV_BINARY -r -p <free port>
// with its own XDG_CONFIG_HOME and SDL_VIDEODRIVER=dummy, in a temporary working directory,
// and kills it at the end. Without ORV_BINARY the tests run against fake_program.js.

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { FakeProgram } from './fake_program.js';

const webDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

let builtPage = null;

/** Builds the page once per test process, with the project's own build script. */
export function buildPage() {
  if (builtPage) return builtPage;
  const dir = mkdtempSync(join(tmpdir(), 'orv-page-'));
  const out = join(dir, 'remote-control.html');
  const result = spawnSync(process.execPath, [join(webDir, 'build.mjs'), out], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`page build failed: ${result.stderr}`);
  builtPage = out;
  return out;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPage(url, child, deadlineMs) {
  const deadline = Date.now() + deadlineMs;
  let lastError = null;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`program exited early with status ${child.exitCode}`);
    try {
      const response = await fetch(url);
      if (response.ok) return;
      lastError = new Error(`HTTP ${response.status}`);
    } catch (error) {
      lastError = error;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`program did not serve ${url}: ${lastError}`);
}

/**
 * Starts the program (or the fake). Returns {url, kind, workDir, configDir, fake, stop()}.
 * options go to the fake only (see FakeProgram).
 * workDir is the program's working directory, which its file dialog lists first.
 */
export async function startProgram(options = {}) {
  const root = mkdtempSync(join(tmpdir(), 'orv-browser-'));
  const workDir = join(root, 'work');
  const configDir = join(root, 'config');
  spawnSync('mkdir', ['-p', workDir, configDir]);
  const binary = process.env.ORV_BINARY;
  if (!binary) {
    const fake = await new FakeProgram({ pagePath: buildPage(), workDir, ...options }).start();
    return {
      kind: 'fake',
      url: `http://127.0.0.1:${fake.port}/`,
      workDir,
      configDir,
      fake,
      async stop() {
        await fake.stop();
        rmSync(root, { recursive: true, force: true });
      },
    };
  }
  const port = await freePort();
  const output = [];
  const child = spawn(binary, ['-r', '-p', String(port)], {
    cwd: workDir,
    env: { ...process.env, XDG_CONFIG_HOME: configDir, SDL_VIDEODRIVER: 'dummy' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.on('data', (d) => output.push(d.toString()));
  child.stderr.on('data', (d) => output.push(d.toString()));
  const url = `http://127.0.0.1:${port}/`;
  try {
    await waitForPage(url, child, 20000);
  } catch (error) {
    child.kill('SIGKILL');
    throw new Error(`${error.message}\n${output.join('')}`);
  }
  return {
    kind: 'real',
    url,
    workDir,
    configDir,
    fake: null,
    child,
    output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const exited = await Promise.race([
          new Promise((r) => child.once('exit', () => r(true))),
          new Promise((r) => setTimeout(() => r(false), 5000)),
        ]);
        if (!exited) child.kill('SIGKILL');
      }
      rmSync(root, { recursive: true, force: true });
    },
  };
}

export const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
];

/** A headless Chromium with a fresh profile of its own. close() also removes the profile. */
export async function launchBrowser(viewport = { width: 1440, height: 900 }) {
  const profile = mkdtempSync(join(tmpdir(), 'orv-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args: CHROMIUM_ARGS,
    headless: true,
    viewport,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Opens the page and waits until the program's first state is drawn. options.withoutSubtle
 * removes crypto.subtle before any script runs, as on a tablet in an insecure context.
 * Returns {page, requests}: every request URL the page made.
 */
export async function openPage(browser, url, options = {}) {
  const page = await browser.context.newPage();
  if (options.viewport) await page.setViewportSize(options.viewport);
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  if (options.withoutSubtle) {
    await page.addInitScript(() => {
      delete Crypto.prototype.subtle;
    });
  }
  await page.goto(url);
  await page.waitForSelector('#statusLine[data-status="open"]');
  await page.waitForSelector('#displayRows tr');
  return { page, requests, errors };
}

/** The desktop-to-screen mapping of the canvas, read from the page's own drawing of monitors. */
export async function canvasBox(page) {
  return page.locator('#topology').boundingBox();
}
