// Takes docs/program-demo.png: the program's placement windows on a virtual 2560x640 monitor
// (Xvfb), showing the two-display template plus an SD window on its third page and an MCDU that
// sits in the monitor's top-right corner, with the left PFD selected so that its help box shows.
//
//   node --experimental-websocket scripts/take_program_screenshot.mjs [program] [output.png]
//
// Needs Xvfb, xwd and ImageMagick's convert. The selection is made the way the page makes it:
// a sealed "select" message over the program's WebSocket.

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { createEnvelope } from '../web/src/envelope.js';
import { readConnectionConfig, select } from '../web/src/protocol.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const program = resolve(process.argv[2] ?? join(root, 'build/src/orvconfig'));
const output = resolve(process.argv[3] ?? join(root, 'docs/program-demo.png'));
const port = 18000 + Math.floor(Math.random() * 1000);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The two-display template with its CR LF line ends, then an SD and an MCDU 1.
const template = readFileSync(join(root, 'assets/templates/demo-dual.xml'), 'utf8');
const extra = [
  '<screen>', '<index>5</index>', '<left>1360</left>', '<top>80</top>', '<width>520</width>',
  '<height>520</height>', '<border>10</border>', '<sdpage>3</sdpage>', '</screen>', '',
  '<screen>', '<index>6</index>', '<left>1920</left>', '<top>0</top>', '<width>640</width>',
  '<height>480</height>', '<border>0</border>', '</screen>', '',
].join('\r\n');

const work = mkdtempSync(join(tmpdir(), 'orv-shot-'));
const children = [];
// The program goes first (its tear-down still talks to the X server), then Xvfb.
async function cleanUp() {
  for (const child of children.reverse()) {
    if (child.exitCode !== null || child.signalCode !== null) continue;
    const ended = new Promise((done) => child.once('exit', done));
    child.kill('SIGTERM');
    await Promise.race([ended, sleep(5000)]);
  }
  rmSync(work, { recursive: true, force: true });
}

try {
  const file = join(work, 'cockpit.xml');
  writeFileSync(file, template.trimEnd() + '\r\n\r\n' + extra);
  const config = join(work, 'config');
  mkdirSync(join(config, 'orvconfig'), { recursive: true });
  writeFileSync(join(config, 'orvconfig', 'orv_config.ini'), `[recent]\nFILE=${file}\n`);

  // Xvfb writes the display number it picked to the descriptor given.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '2560x640x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  children.push(xvfb);
  const display = await new Promise((done, fail) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) done(`:${text.trim()}`);
    });
    xvfb.once('exit', () => fail(new Error('Xvfb ended early')));
  });

  const orv = spawn(program, ['-r', '-p', String(port)], {
    cwd: work,
    env: { ...process.env, DISPLAY: display, SDL_VIDEODRIVER: 'x11', XDG_CONFIG_HOME: config },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  children.push(orv);

  let page = null;
  for (let i = 0; i < 100 && page === null; ++i) {
    await sleep(100);
    page = await fetch(`http://127.0.0.1:${port}/`).then((r) => r.text(), () => null);
  }
  if (page === null) throw new Error('the program did not serve its page');
  const block = page.match(/<script id="orv-connection"[^>]*>([^<]*)<\/script>/);
  const { token } = readConnectionConfig(block[1]);
  const envelope = await createEnvelope(token);

  // The program quits when its last browser goes, so the session stays open until the shot.
  const socket = new WebSocket(`ws://127.0.0.1:${port}/ws?token=${token}`);
  await new Promise((done, fail) => {
    socket.onopen = done;
    socket.onerror = () => fail(new Error('WebSocket connection failed'));
  });
  socket.send(await envelope.sealMessage(select(0)));
  await sleep(1500);

  const shot = spawnSync('sh', ['-c', `xwd -root -display ${display} | convert xwd:- ${output}`]);
  if (shot.status !== 0) throw new Error(`screenshot failed: ${shot.stderr}`);
  socket.close();
  console.log(`wrote ${output}`);
} finally {
  await cleanUp();
}
