// A stand-in for the program, for developing the page and running its browser tests while the
// program's own shell does not serve the page yet: the built page over HTTP with the port and
// token filled in, and a WebSocket endpoint that speaks the program's protocol (token and
// origin check, sealed messages, "state"/"types" snapshots, the editing, file and quit
// commands) over a small in-memory document. It records every command it received, so tests
// can check what the page sent.
//
// Not a second implementation to keep: when ORV_BINARY names the real program, the harness
// starts that instead (harness.js).

import { createHash, randomBytes } from 'node:crypto';
import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';

import { createEnvelope } from '../../src/envelope.js';

const WS_GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

// name, colour, aspect ratio, several allowed, screen-only offered
const CATALOGUE = [
  ['Left PFD', '#FF6B6B', 1, true, false], ['Left ND', '#6BCB77', 1, false, false],
  ['Right PFD', '#4D96FF', 1, true, false], ['Right ND', '#FFD93D', 1, false, false],
  ['EWD', '#C77DFF', 1, true, false], ['SD', '#FF9F1C', 1, true, false],
  ['MCDU 1', '#00B4D8', 4 / 3, true, true], ['MCDU 2', '#F72585', 4 / 3, true, true],
  ['MCDU 3', '#90BE6D', 4 / 3, true, true], ['ISI', '#577590', 1, true, false],
  ['DCDU 1', '#F94144', 4 / 3, true, false], ['DCDU 2', '#F3722C', 4 / 3, true, false],
  ['DRAIMS 1', '#43AA8B', 1.75, true, false], ['DRAIMS 2', '#277DA1', 1.75, true, false],
  ['DRAIMS 3', '#4D908E', 1.75, true, false], ['ISCS', '#7B2CBF', 4 / 3, true, false],
  ['Captain side EFB', '#560BAD', 4 / 3, true, false], ['Copilot side EFB', '#3A0CA3', 4 / 3, true, false],
  ['DDRMI', '#4361EE', 0.8, true, true],
].map(([name, color, aspect, multiple, screenOnly], index) => ({ index, name, color, aspect, multiple, screenOnly }));

const SD_PAGES = [
  [-1, 'As in X-Plane'], [0, 'Engine'], [1, 'Bleed'], [2, 'Pressurization'], [3, 'Electrical (AC)'],
  [4, 'Hydraulic'], [5, 'Fuel'], [6, 'APU'], [7, 'Air Conditioning'], [8, 'Door / Oxygen'],
  [9, 'Wheel'], [10, 'Flight Controls'], [11, 'Cruise'], [12, 'Status'], [14, 'Electrical (DC)'],
  [15, 'Circuit Breakers'],
];

const TEMPLATES = {
  'minimal.xml': {
    description: 'Minimal configuration template with just a single window',
    windows: [{ type: 0, left: 120, top: 100, width: 520, height: 520, border: 10 }],
  },
  'demo-dual.xml': {
    description: 'Left and right PFD',
    windows: [
      { type: 0, left: 80, top: 80, width: 520, height: 520, border: 10 },
      { type: 2, left: 650, top: 80, width: 520, height: 520, border: 10 },
    ],
  },
};

const MONITORS = [
  { id: 1, x: 0, y: 0, width: 1920, height: 1080 },
  { id: 2, x: 1920, y: 0, width: 1280, height: 1024 },
];

const NETWORK_TARGETS = [{ interfaceName: 'eth0', address: '192.168.1.20', broadcast: '192.168.1.255' }];

/** GetJsonInt of the program: whole numbers, or a string that starts with one. */
function jsonInt(value) {
  if (Number.isInteger(value)) return value >= -2147483648 && value <= 2147483647 ? value : null;
  if (typeof value === 'string') {
    const match = /^\s*([+-]?\d+)/.exec(value);
    if (!match) return null;
    const n = Number(match[1]);
    return n >= -2147483648 && n <= 2147483647 ? n : null;
  }
  return null;
}

function templateDocument(name) {
  return {
    positionTuning: false,
    noStartupTexts: true,
    udpPort: 9099,
    windows: TEMPLATES[name].windows.map((w) => ({ ...w, screenOnly: false, sdPage: null })),
  };
}

function toXml(doc) {
  const parts = [];
  if (doc.positionTuning) parts.push('<position_tuning/>');
  if (doc.noStartupTexts) parts.push('<no_startup_texts/>');
  if (doc.udpPort) parts.push(`<network>\n<port>${doc.udpPort}</port>\n</network>`);
  for (const w of doc.windows) {
    const lines = ['<screen>', `<index>${w.type}</index>`, `<left>${w.left}</left>`, `<top>${w.top}</top>`,
      `<width>${w.width}</width>`, `<height>${w.height}</height>`, `<border>${w.border}</border>`];
    if (w.sdPage !== null) lines.push(`<sdpage>${w.sdPage}</sdpage>`);
    if (w.screenOnly) lines.push('<screen_only/>');
    lines.push('</screen>');
    parts.push(lines.join('\n'));
  }
  return `${parts.join('\n\n')}\n`;
}

function fromXml(text) {
  const tag = (block, name) => {
    const m = new RegExp(`<${name}>\\s*(-?\\d+)\\s*</${name}>`).exec(block);
    return m ? Number(m[1]) : null;
  };
  const windows = [...text.matchAll(/<screen>([\s\S]*?)<\/screen>/g)].map(([, block]) => ({
    type: tag(block, 'index'), left: tag(block, 'left'), top: tag(block, 'top'),
    width: tag(block, 'width'), height: tag(block, 'height'), border: tag(block, 'border') ?? 0,
    sdPage: tag(block, 'sdpage'), screenOnly: /<screen_only\s*\/>/.test(block),
  }));
  if (windows.some((w) => w.type === null || !CATALOGUE[w.type])) return null;
  return {
    positionTuning: /<position_tuning\s*\/>/.test(text),
    noStartupTexts: /<no_startup_texts\s*\/>/.test(text),
    udpPort: tag(text, 'port') ?? 0,
    windows,
  };
}

export class FakeProgram {
  /** controller: behave as in controller mode (quitting keeps the program, pages may reconnect). */
  constructor({ pagePath, workDir, controller = false }) {
    this.controller = controller;
    this.available = true;
    this.page = readFileSync(pagePath, 'utf8');
    this.workDir = workDir;
    this.token = randomBytes(16).toString('hex');
    this.sessions = new Set();
    this.received = [];
    this.log = [];
    this.httpRequests = [];
    this.doc = templateDocument('minimal.xml');
    this.configPath = '';
    this.dirty = true;
    this.selected = -1;
    this.recent = [];
    this.exited = false;
  }

  async start() {
    this.envelope = await createEnvelope(this.token);
    this.server = createServer((req, res) => this.#http(req, res));
    this.server.on('upgrade', (req, socket) => this.#upgrade(req, socket));
    await new Promise((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    this.port = this.server.address().port;
    return this;
  }

  async stop() {
    for (const s of this.sessions) s.socket.destroy();
    const closed = new Promise((resolve) => this.server.close(resolve));
    this.server.closeAllConnections();
    await closed;
  }

  /** false: the WebSocket endpoint goes away (open sessions drop, new ones are refused). */
  setAvailable(available) {
    this.available = available;
    if (!available) for (const s of this.sessions) s.socket.destroy();
  }

  // ---- HTTP and WebSocket plumbing ----

  #http(req, res) {
    this.httpRequests.push(req.url);
    const path = req.url.split('?')[0];
    if (req.method === 'GET' && ['/', '/index.html', '/remote-control.html'].includes(path)) {
      const body = this.page.split('__WS_PORT__').join(String(this.port)).split('__WS_TOKEN__').join(this.token);
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', Connection: 'close' });
      res.end(body);
      return;
    }
    res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
    res.end('404 - Not Found');
  }

  #upgrade(req, socket) {
    if (!this.available) {
      socket.destroy();
      return;
    }
    const query = req.url.includes('?') ? req.url.slice(req.url.indexOf('?') + 1) : '';
    const presented = query.split('&').find((p) => p.startsWith('token='))?.slice(6) ?? '';
    let origin = req.headers.origin ?? '';
    if (origin.includes('://')) origin = origin.slice(origin.indexOf('://') + 3);
    if (origin.includes('/')) origin = origin.slice(0, origin.indexOf('/'));
    if (presented !== this.token || (origin !== '' && origin !== (req.headers.host ?? ''))) {
      this.log.push(`rejected upgrade ${req.url} origin ${origin} host ${req.headers.host}`);
      socket.end('HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 15\r\n\r\n403 - Forbidden');
      return;
    }
    const accept = createHash('sha1').update(req.headers['sec-websocket-key'] + WS_GUID).digest('base64');
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
      `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
    socket.setNoDelay(true);
    const session = { socket, buffer: Buffer.alloc(0), queue: Promise.resolve() };
    this.sessions.add(session);
    socket.on('data', (chunk) => {
      session.buffer = Buffer.concat([session.buffer, chunk]);
      this.#readFrames(session);
    });
    socket.on('close', () => this.sessions.delete(session));
    socket.on('error', () => this.sessions.delete(session));
    this.#sendTo(session, this.#stateMessage());
    this.#sendTo(session, this.#typesMessage());
  }

  #readFrames(session) {
    for (;;) {
      const b = session.buffer;
      if (b.length < 2) return;
      const opcode = b[0] & 0x0f;
      let length = b[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (b.length < 4) return;
        length = b.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (b.length < 10) return;
        length = Number(b.readBigUInt64BE(2));
        offset = 10;
      }
      const masked = (b[1] & 0x80) !== 0;
      const total = offset + (masked ? 4 : 0) + length;
      if (b.length < total) return;
      const mask = masked ? b.subarray(offset, offset + 4) : null;
      const payload = Buffer.from(b.subarray(total - length, total));
      if (mask) for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i % 4];
      session.buffer = b.subarray(total);
      if (opcode === 0x8) {
        session.socket.end();
        return;
      }
      if (opcode === 0x9) this.#frame(session, 0xa, payload);
      if (opcode === 0x1) {
        const text = payload.toString('utf8');
        session.queue = session.queue.then(() => this.#incoming(session, text));
      }
    }
  }

  #frame(session, opcode, payload) {
    const head = payload.length < 126
      ? Buffer.from([0x80 | opcode, payload.length])
      : payload.length < 65536
        ? Buffer.from([0x80 | opcode, 126, payload.length >> 8, payload.length & 255])
        : (() => {
          const h = Buffer.alloc(10);
          h[0] = 0x80 | opcode;
          h[1] = 127;
          h.writeBigUInt64BE(BigInt(payload.length), 2);
          return h;
        })();
    if (!session.socket.destroyed) session.socket.write(Buffer.concat([head, payload]));
  }

  #sendTo(session, message) {
    session.queue = session.queue.then(async () => {
      const frame = await this.envelope.sealMessage(message);
      this.#frame(session, 0x1, Buffer.from(frame, 'utf8'));
    });
  }

  #broadcast(message) {
    for (const s of this.sessions) this.#sendTo(s, message);
  }

  async #incoming(session, text) {
    const message = await this.envelope.openFrame(text);
    if (!message) {
      this.log.push(`undecryptable frame ${text.slice(0, 80)}`);
      return;
    }
    this.received.push(message);
    this.#dispatch(session, message);
  }

  // ---- the document and its commands ----

  #changed() {
    this.#broadcast(this.#stateMessage());
  }

  #stateMessage() {
    return {
      type: 'state', appVersion: '1.0.3', port: this.doc.udpPort, configPath: this.configPath,
      dirty: this.dirty, selectedIndex: this.selected, allowPositionTuning: this.doc.positionTuning,
      noStartupTexts: this.doc.noStartupTexts, networkTargets: NETWORK_TARGETS, monitors: MONITORS,
      displays: this.doc.windows.map((w, id) => ({
        id, type: w.type, color: CATALOGUE[w.type].color, name: CATALOGUE[w.type].name,
        left: w.left, top: w.top, width: w.width, height: w.height, border: w.border,
        borderless: true, screenOnly: w.screenOnly, sdPage: w.sdPage,
        sdPageName: w.sdPage === null ? '' : SD_PAGES.find(([n]) => n === w.sdPage)[1],
      })),
    };
  }

  #typesMessage() {
    return {
      type: 'types',
      types: CATALOGUE.map((t) => ({
        index: t.index, name: t.name,
        disabled: !t.multiple && this.doc.windows.some((w) => w.type === t.index),
        supportsSdPage: t.index === 5, screenOnlyAvailable: t.screenOnly, multipleInstancesAllowed: t.multiple,
      })),
      sdPages: SD_PAGES.map(([index, name]) => ({ index, name })),
      templates: Object.entries(TEMPLATES).map(([name, t]) => ({ name, description: t.description })),
      recentFiles: this.recent.map((path) => ({ path, exists: existsSync(path) })),
    };
  }

  #dispatch(session, m) {
    const n = this.doc.windows.length;
    switch (m.type) {
      case 'hello':
        this.#sendTo(session, this.#stateMessage());
        this.#sendTo(session, this.#typesMessage());
        return;
      case 'ping':
        this.#sendTo(session, { type: 'pong' });
        return;
      case 'select': {
        const id = jsonInt(m.id);
        if (id === null || id >= n) return this.log.push('select rejected');
        const next = id < 0 ? -1 : id;
        if (next !== this.selected) {
          this.selected = next;
          this.#changed();
        }
        return undefined;
      }
      case 'geometry': {
        const v = ['id', 'left', 'top', 'width', 'height'].map((k) => jsonInt(m[k]));
        if (v.includes(null)) return this.log.push('geometry missing fields');
        const [id, left, top, width, height] = v;
        if (id < 0 || id >= n) return this.log.push('geometry invalid id');
        Object.assign(this.doc.windows[id], { left, top, width, height });
        this.dirty = true;
        this.#changed();
        return undefined;
      }
      case 'add': {
        const t = CATALOGUE[jsonInt(m.displayType) ?? -1];
        if (!t) return this.log.push('add unknown type');
        let sdPage = null;
        if (t.index === 5) {
          const p = jsonInt(m.sdPage);
          sdPage = SD_PAGES.some(([x]) => x === p) ? p : null;
        }
        if (!t.multiple && this.doc.windows.some((w) => w.type === t.index)) return this.log.push('add duplicate');
        const mon = MONITORS[0];
        const width = Math.trunc(mon.width / 4);
        const height = Math.trunc(width / t.aspect);
        this.doc.windows.push({
          type: t.index, left: mon.x + Math.trunc((mon.width - width) / 2), top: mon.y + Math.trunc((mon.height - height) / 2),
          width, height, border: 0, sdPage, screenOnly: m.screenOnly === true,
        });
        this.dirty = true;
        this.selected = this.doc.windows.length - 1;
        this.#changed();
        this.#sendTo(session, this.#typesMessage());
        return undefined;
      }
      case 'remove': {
        const id = jsonInt(m.id);
        if (id === null || id < 0 || id >= n) return this.log.push('remove rejected');
        this.doc.windows.splice(id, 1);
        if (this.selected === id) this.selected = -1;
        else if (this.selected > id) this.selected -= 1;
        this.dirty = true;
        this.#changed();
        this.#sendTo(session, this.#typesMessage());
        return undefined;
      }
      case 'key':
        return this.#key(m);
      case 'action':
        return this.#action(session, m);
      case 'fsList':
        return this.#fsList(session, typeof m.path === 'string' ? m.path : '');
      default:
        return this.log.push(`unknown command ${JSON.stringify(m)}`);
    }
  }

  #key(m) {
    const key = typeof m.key === 'string' ? m.key : '';
    const shift = m.shift === true;
    const step = m.ctrl === true ? 1 : 10;
    const w = this.doc.windows[this.selected];
    const n = this.doc.windows.length;
    const nudges = {
      ArrowUp: shift ? ['height', -step] : ['top', -step], ArrowDown: shift ? ['height', step] : ['top', step],
      ArrowLeft: shift ? ['width', -step] : ['left', -step], ArrowRight: shift ? ['width', step] : ['left', step],
      '+': ['border', 1], '-': ['border', -1],
    };
    if (nudges[key]) {
      if (!w) return;
      const [field, delta] = nudges[key];
      const min = field === 'width' || field === 'height' ? 30 : field === 'border' ? 0 : -Infinity;
      w[field] = Math.max(min, w[field] + delta);
      this.dirty = true;
      this.#changed();
    } else if (key === 'Tab' && n > 0) {
      this.selected = shift ? (this.selected + n - 1) % n : (this.selected + 1) % n;
      this.#changed();
    }
  }

  #action(session, m) {
    const path = typeof m.path === 'string' ? m.path : '';
    const blank = path.trim() === '';
    const load = (p) => {
      if (blank) return false;
      let doc = null;
      try {
        doc = fromXml(readFileSync(p, 'utf8'));
      } catch {
        doc = null;
      }
      if (!doc) return false;
      this.doc = doc;
      this.configPath = p;
      this.dirty = false;
      this.#remember(p);
      this.#changed();
      this.#sendTo(session, this.#typesMessage());
      return true;
    };
    const save = (p) => {
      if (p.trim() === '') return false;
      try {
        writeFileSync(p, toXml(this.doc));
      } catch {
        return false;
      }
      this.configPath = p;
      this.dirty = false;
      this.#remember(p);
      this.#changed();
      return true;
    };
    switch (m.action) {
      case 'new':
        this.doc.windows = [];
        this.selected = -1;
        this.dirty = true;
        this.#changed();
        this.#sendTo(session, this.#typesMessage());
        return;
      case 'load':
      case 'openRecent':
        load(path);
        return;
      case 'save':
        save(this.configPath);
        return;
      case 'saveAs':
        save(path);
        return;
      case 'newFromTemplate':
        if (!TEMPLATES[m.template]) return;
        this.doc = templateDocument(m.template);
        this.configPath = '';
        this.dirty = true;
        this.#changed();
        this.#sendTo(session, this.#typesMessage());
        return;
      case 'setRuntimeOption':
        this.#runtimeOption(m.option, m.value);
        return;
      case 'quitSave':
        save(this.configPath);
        this.#quit();
        return;
      case 'quitSaveAs':
        save(path);
        this.#quit();
        return;
      case 'quitNow':
        this.#quit();
        return;
      default:
        this.log.push(`unknown action ${m.action}`);
    }
  }

  #runtimeOption(option, value) {
    const text = typeof value === 'boolean' ? String(value) : Number.isInteger(value) ? String(value)
      : typeof value === 'string' ? value : '';
    if (option === 'allowPositionTuning' || option === 'noStartupTexts') {
      const field = option === 'allowPositionTuning' ? 'positionTuning' : 'noStartupTexts';
      const flag = text === 'true';
      if (this.doc[field] === flag) return;
      this.doc[field] = flag;
    } else if (option === 'port') {
      const port = jsonInt(text);
      if (port === null || port < 0 || port > 65535) return;
      if (port === this.doc.udpPort) return;
      this.doc.udpPort = port;
    } else {
      return;
    }
    this.dirty = true;
    this.#changed();
  }

  #remember(path) {
    this.recent = [path, ...this.recent.filter((p) => p !== path)].slice(0, 10);
  }

  #quit() {
    // Every page learns of the goodbye; then the sessions close. In interactive mode the
    // program is gone after that, in controller mode it stays and pages may connect again.
    this.#broadcast({ type: 'quit', showReconnect: this.controller });
    const sessions = [...this.sessions];
    Promise.all(sessions.map((s) => s.queue)).then(() => {
      for (const s of sessions) s.socket.destroy();
      if (!this.controller) {
        this.exited = true;
        this.available = false;
      }
    });
  }

  #fsList(session, requested) {
    const cwd = requested === '' ? this.workDir : requested;
    const parent = dirname(cwd) === cwd ? '' : dirname(cwd);
    let entries = [];
    try {
      if (statSync(cwd).isDirectory()) {
        entries = readdirSync(cwd).map((name) => {
          const path = join(cwd, name);
          let directory = false;
          try {
            directory = statSync(path).isDirectory();
          } catch {
            directory = false;
          }
          return { name, path, directory };
        });
      }
    } catch {
      entries = [];
    }
    this.#sendTo(session, { type: 'fileList', ok: true, cwd, parent, entries });
  }
}
