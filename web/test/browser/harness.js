// What the browser tests share: the program that serves the page, and a headless Chromium.
// ORV_BINARY names the program; each startProgram() runs it as
//   ORV_BINARY -r -p <port> [-e <display application>]
// with its own XDG_CONFIG_HOME and SDL_VIDEODRIVER=dummy (one 1024 x 768 monitor, no panes
// drawn), in a temporary working directory, and ends it in stop().

import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

function programPath() {
  const binary = process.env.ORV_BINARY;
  if (!binary) throw new Error('ORV_BINARY must name the orvconfig program these tests drive');
  return binary;
}

export function freePort() {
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
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(`program ended early (${child.exitCode ?? child.signalCode})`);
    }
    try {
      const response = await fetch(url);
      if (response.ok) return;
      lastError = new Error(`HTTP ${response.status}`);
    } catch (error) {
      lastError = error;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`program did not serve ${url}: ${lastError}`);
}

// The display application that controller mode starts and restarts: it does nothing and ends
// with the program that started it, so a killed program leaves nothing behind.
const DISPLAY_APP = '#!/bin/sh\nwhile kill -0 "$PPID" 2>/dev/null; do sleep 0.5; done\n';

/**
 * Starts the program. options:
 *   port           the web server's port (default: a free one)
 *   controller     XML text: run in controller mode, with a display application whose
 *                  ORV_config.xml holds this text
 *   env            extra environment (e.g. DISPLAY and SDL_VIDEODRIVER for a real X server)
 * Returns {url, port, workDir, configDir, appDir, child, output, exited, stop()}.
 * workDir is the program's working directory, which its file dialog lists first; exited
 * resolves with the exit status (or signal name) once the program has ended.
 */
export async function startProgram(options = {}) {
  const root = mkdtempSync(join(tmpdir(), 'orv-browser-'));
  const workDir = join(root, 'work');
  const configDir = join(root, 'config');
  const appDir = join(root, 'display-app');
  for (const dir of [workDir, configDir, appDir]) mkdirSync(dir);
  const args = ['-r', '-p', String(options.port ?? await freePort())];
  if (options.controller !== undefined) {
    const app = join(appDir, 'orv-display');
    writeFileSync(app, DISPLAY_APP);
    chmodSync(app, 0o755);
    writeFileSync(join(appDir, 'ORV_config.xml'), options.controller);
    args.push('-e', app);
  }
  const output = [];
  const child = spawn(programPath(), args, {
    cwd: workDir,
    env: { ...process.env, XDG_CONFIG_HOME: configDir, SDL_VIDEODRIVER: 'dummy', ...options.env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.on('data', (d) => output.push(d.toString()));
  child.stderr.on('data', (d) => output.push(d.toString()));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  const port = Number(args[2]);
  const url = `http://127.0.0.1:${port}/`;
  try {
    await waitForPage(url, child, 20000);
  } catch (error) {
    child.kill('SIGKILL');
    rmSync(root, { recursive: true, force: true });
    throw new Error(`${error.message}\n${output.join('')}`);
  }
  return {
    url,
    port,
    workDir,
    configDir,
    appDir,
    child,
    output,
    exited,
    /** The program's log so far: what a failing test prints. */
    log: () => output.join(''),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const ended = await Promise.race([exited.then(() => true), new Promise((r) => setTimeout(() => r(false), 5000))]);
        if (!ended) {
          child.kill('SIGKILL');
          await exited;
        }
      }
      rmSync(root, { recursive: true, force: true });
    },
  };
}

export const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
];

/**
 * A headless Chromium. Every page gets a browser context (a window with a fresh profile) of its
 * own: pages sharing one window are background tabs, whose frames the browser holds back.
 * closePages() closes every page opened so far; close() ends the browser.
 */
export async function launchBrowser() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS, headless: true });
  let contexts = [];
  return {
    async newPage(viewport = { width: 1440, height: 900 }) {
      const context = await browser.newContext({ viewport });
      contexts.push(context);
      return context.newPage();
    },
    async closePages() {
      const closing = contexts;
      contexts = [];
      for (const context of closing) await context.close();
    },
    async close() {
      await browser.close();
    },
  };
}

/**
 * Opens the page and waits until the program's first state is drawn. options.withoutSubtle
 * removes crypto.subtle before any script runs, as on a tablet in an insecure context;
 * options.clock installs Playwright's controllable clock first.
 * Returns {page, requests, errors}: every request URL the page made, and its script errors.
 */
export async function openPage(browser, url, options = {}) {
  const page = await browser.newPage(options.viewport);
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  if (options.clock) await page.clock.install();
  if (options.withoutSubtle) {
    await page.addInitScript(() => {
      delete Crypto.prototype.subtle;
    });
  }
  await page.goto(url);
  await waitUntilShown(page);
  return { page, requests, errors };
}

/** Waits for an open connection and the first state drawn in the table. */
export async function waitUntilShown(page) {
  await page.waitForSelector('#statusLine[data-status="open"]');
  await page.waitForSelector('#displayRows tr');
}

