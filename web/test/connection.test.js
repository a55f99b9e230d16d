// The connection's life cycle under a fake clock and fake sockets: pings, new attempts while
// the program is away, the 30-second notice, the order of messages, and the goodbye.
import assert from 'node:assert/strict';
import { beforeEach, describe, it } from 'node:test';

import { Connection, Status } from '../src/connection.js';
import { createEnvelope } from '../src/envelope.js';

const TOKEN = '3f9a1c07e2b45d68a0c1f2e3d4b5a697';
// The pure-JS cipher settles within the event-loop turns the fake clock waits for.

class FakeClock {
  constructor() {
    this.time = 0;
    this.timers = new Map();
    this.next = 1;
  }
  setTimeout = (fn, ms) => {
    const id = this.next++;
    this.timers.set(id, { at: this.time + ms, fn });
    return id;
  };
  clearTimeout = (id) => this.timers.delete(id);
  now = () => this.time;
  /** Moves time on, firing due timers in order (and those they set, if due). */
  async advance(ms) {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.time = due[1].at;
      due[1].fn();
      await settle();
    }
    this.time = end;
  }
}

class FakeSocket {
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.sent = [];
    this.closed = false;
  }
  send(frame) {
    this.sent.push(frame);
  }
  close() {
    this.closed = true;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  receive(frame) {
    this.onmessage?.({ data: frame });
  }
  drop() {
    this.readyState = 3;
    this.onclose?.({ code: 1006 });
  }
}

async function settle() {
  for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
}

describe('Connection', () => {
  let clock;
  let sockets;
  let statuses;
  let messages;
  let envelope;

  async function connect(options = {}) {
    envelope = options.envelope ?? (await createEnvelope(TOKEN, { subtle: null }));
    const connection = new Connection({
      url: 'ws://localhost:8080/ws?token=x',
      envelope,
      createSocket: (url) => {
        const socket = new FakeSocket(url);
        sockets.push(socket);
        return socket;
      },
      timers: clock,
      onMessage: (m) => {
        messages.push(m);
        options.onMessage?.(m, connection);
      },
      onStatus: (s) => statuses.push(s),
    });
    connection.start();
    return connection;
  }

  const opened = async (frames) => Promise.all(frames.map((f) => envelope.openFrame(f)));
  const lastStatus = () => statuses.at(-1);

  beforeEach(() => {
    clock = new FakeClock();
    sockets = [];
    statuses = [];
    messages = [];
  });

  it('pings every 15 seconds while open, sealed like every other message', async () => {
    const connection = await connect();
    sockets[0].open();
    assert.equal(connection.status, Status.OPEN);
    await clock.advance(14999);
    assert.equal(sockets[0].sent.length, 0);
    await clock.advance(1);
    for (let i = 0; i < 2; i++) {
      sockets[0].receive(await envelope.sealMessage({ type: 'pong' }));
      await clock.advance(15000);
    }
    assert.deepEqual(await opened(sockets[0].sent), [{ type: 'ping' }, { type: 'ping' }, { type: 'ping' }]);
    assert.ok(sockets[0].sent.every((f) => JSON.parse(f).type === 'encrypted'));
  });

  it('delivers messages in arrival order even when opening them takes different times', async () => {
    const real = await createEnvelope(TOKEN, { subtle: null });
    let calls = 0;
    const slowFirst = {
      sealMessage: real.sealMessage,
      openFrame: async (frame) => {
        const delay = calls++ === 0 ? 30 : 0;
        await new Promise((r) => setTimeout(r, delay));
        return real.openFrame(frame);
      },
    };
    await connect({ envelope: slowFirst });
    sockets[0].open();
    sockets[0].receive(await real.sealMessage({ type: 'state', n: 1 }));
    sockets[0].receive(await real.sealMessage({ type: 'types', n: 2 }));
    sockets[0].receive('{"type":"encrypted","envelope":"00"}');
    sockets[0].receive('not json');
    await new Promise((r) => setTimeout(r, 60));
    await settle();
    assert.deepEqual(messages.map((m) => m.type), ['state', 'types'], 'unreadable frames are dropped');
  });

  it('tries again while the program is away and reports the loss after 30 seconds', async () => {
    const connection = await connect();
    sockets[0].open();
    await clock.advance(5000);
    sockets[0].drop();
    await settle();
    assert.equal(connection.status, Status.DOWN);
    assert.equal(lastStatus().everOpened, true);
    // Every attempt fails at once; they come after 1, 2, 3, 5, 5, ... seconds.
    const attemptTimes = [];
    for (let t = 0; t < 29900; t += 100) {
      await clock.advance(100);
      while (sockets.length > attemptTimes.length + 1) {
        attemptTimes.push(clock.now() - 5000);
        sockets.at(-1).drop();
        await settle();
      }
    }
    assert.deepEqual(attemptTimes.slice(0, 6), [1000, 3000, 6000, 11000, 16000, 21000]);
    await clock.advance(99);
    assert.ok(statuses.every((s) => !s.lost), 'no notice before 30 seconds');
    await clock.advance(1);
    assert.equal(lastStatus().lost, true);
    // The program comes back: the notice goes and pinging resumes.
    await clock.advance(5000);
    sockets.at(-1).open();
    assert.equal(connection.status, Status.OPEN);
    assert.equal(lastStatus().lost, false);
    await clock.advance(15000);
    assert.deepEqual(await opened(sockets.at(-1).sent), [{ type: 'ping' }]);
  });

  it('counts the 30 seconds from page load when the first attempt never succeeds', async () => {
    await connect();
    sockets[0].drop();
    await settle();
    assert.equal(lastStatus().everOpened, false);
    await clock.advance(29999);
    assert.ok(statuses.every((s) => !s.lost));
    await clock.advance(1);
    assert.equal(lastStatus().lost, true);
  });

  it('after a goodbye makes no further attempts until asked to reconnect', async () => {
    const connection = await connect({ onMessage: (m, c) => m.type === 'quit' && c.close() });
    sockets[0].open();
    sockets[0].receive(await envelope.sealMessage({ type: 'quit', showReconnect: true }));
    sockets[0].drop(); // the program closes the session right after the message
    await settle();
    assert.equal(messages.at(-1).type, 'quit');
    assert.equal(connection.status, Status.CLOSED);
    await clock.advance(60000);
    assert.equal(sockets.length, 1, 'no new attempt');
    assert.ok(statuses.every((s) => !s.lost), 'no connection-lost notice after a goodbye');
    connection.reconnect();
    assert.equal(sockets.length, 2);
    sockets[1].open();
    assert.equal(connection.status, Status.OPEN);
  });

  it('gives up a peer that has been silent for three pings', async () => {
    const connection = await connect();
    sockets[0].open();
    await clock.advance(45000);
    assert.equal(sockets[0].closed, true);
    assert.equal(connection.status, Status.DOWN);
    await clock.advance(1000);
    assert.equal(sockets.length, 2);
  });

  it('sends only on an open connection, and never on a socket it has given up', async () => {
    const connection = await connect();
    assert.equal(await connection.send({ type: 'hello' }), false);
    sockets[0].open();
    assert.equal(await connection.send({ type: 'select', id: 1 }), true);
    sockets[0].drop();
    await settle();
    assert.equal(await connection.send({ type: 'select', id: 2 }), false);
    assert.deepEqual(await opened(sockets[0].sent), [{ type: 'select', id: 1 }]);
  });

  it('keeps the order of sends', async () => {
    const connection = await connect();
    sockets[0].open();
    const results = await Promise.all([1, 2, 3, 4].map((id) => connection.send({ type: 'select', id })));
    assert.deepEqual(results, [true, true, true, true]);
    assert.deepEqual((await opened(sockets[0].sent)).map((m) => m.id), [1, 2, 3, 4]);
  });
});
