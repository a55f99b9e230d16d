// The page's one WebSocket to the program: sealing and opening every message, a "ping" every
// 15 seconds, new attempts while the program cannot be reached, and the notice that the
// connection has been down for 30 seconds. No DOM: the socket factory and the clock are passed
// in, so the whole life cycle runs under test with fakes.
//
// Incoming frames are opened one after another and a closing socket is handled in the same
// queue: the "state" that was sent before "types" is delivered before it, and a "quit" that
// arrived just before the program closed the socket is seen before the loss of the socket.

export const Status = Object.freeze({
  CONNECTING: 'connecting',
  OPEN: 'open',
  DOWN: 'down',
  CLOSED: 'closed',
});

const OPEN_STATE = 1;

export const DEFAULT_TIMING = Object.freeze({
  pingInterval: 15000,
  // The program closes a session that has sent nothing for 60 seconds; a peer silent for three
  // pings is taken to be gone even when the socket has not noticed yet.
  silentAfter: 45000,
  lostAfter: 30000,
  retryDelays: [1000, 2000, 3000, 5000],
});

export class Connection {
  #url;
  #envelope;
  #createSocket;
  #timers;
  #timing;
  #onMessage;
  #onStatus;

  #socket = null;
  #status = Status.CONNECTING;
  #attempt = 0;
  #failures = 0;
  #everOpened = false;
  #downSince = null;
  #lost = false;
  #lastHeard = 0;
  #pending = { retry: null, lost: null, ping: null };
  #inbox = Promise.resolve();
  #outbox = Promise.resolve();

  /**
   * options:
   *   url            WebSocket address
   *   envelope       {sealMessage(object) -> Promise<string>, openFrame(text) -> Promise<object|null>}
   *   createSocket   url -> object with send, close, readyState and the on* handlers (WebSocket)
   *   timers         {setTimeout, clearTimeout, now}; defaults: the global ones and Date.now
   *   timing         overrides of DEFAULT_TIMING
   *   onMessage      called with every opened message, in arrival order
   *   onStatus       called with {status, attempt, everOpened, lost} on every change
   */
  constructor(options) {
    this.#url = options.url;
    this.#envelope = options.envelope;
    this.#createSocket = options.createSocket;
    this.#timers = options.timers ?? {
      setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
      clearTimeout: (id) => globalThis.clearTimeout(id),
      now: () => Date.now(),
    };
    this.#timing = { ...DEFAULT_TIMING, ...(options.timing ?? {}) };
    this.#onMessage = options.onMessage ?? (() => {});
    this.#onStatus = options.onStatus ?? (() => {});
  }

  get status() {
    return this.#status;
  }

  /** First connection attempt; the connection-lost clock starts now. */
  start() {
    this.#downSince = this.#timers.now();
    this.#armLostTimer();
    this.#connect();
  }

  /**
   * Seals and sends one message. Resolves true once the frame went out, false when there is no
   * open connection (the message is dropped: the page shows the program's state, and a command
   * that never arrived simply changes nothing).
   */
  send(message) {
    if (this.#status !== Status.OPEN) return Promise.resolve(false);
    const socket = this.#socket;
    const sending = this.#outbox.then(async () => {
      const frame = await this.#envelope.sealMessage(message);
      if (socket !== this.#socket || socket.readyState !== OPEN_STATE) return false;
      socket.send(frame);
      return true;
    });
    this.#outbox = sending.catch(() => false);
    return this.#outbox;
  }

  /** The program said goodbye: stop for good, no further attempts, no lost notice. */
  close() {
    this.#clearTimers();
    this.#lost = false;
    const socket = this.#socket;
    this.#socket = null;
    if (socket) this.#closeQuietly(socket);
    this.#setStatus(Status.CLOSED);
  }

  /** An attempt right now (the closing screen's "Reconnect"), from the closed or the down state. */
  reconnect() {
    if (this.#status === Status.OPEN || this.#status === Status.CONNECTING) return;
    this.#clearTimers();
    this.#lost = false;
    this.#attempt = 0;
    this.#failures = 0;
    this.#downSince = this.#timers.now();
    this.#armLostTimer();
    this.#connect();
  }

  #connect() {
    this.#pending.retry = null;
    this.#attempt += 1;
    this.#setStatus(Status.CONNECTING);
    let socket;
    try {
      socket = this.#createSocket(this.#url);
    } catch {
      this.#goDown();
      return;
    }
    this.#socket = socket;
    socket.onopen = () => {
      if (socket !== this.#socket) return;
      this.#everOpened = true;
      this.#attempt = 0;
      this.#failures = 0;
      this.#downSince = null;
      this.#lost = false;
      this.#clearTimer('lost');
      this.#lastHeard = this.#timers.now();
      this.#armPing();
      this.#setStatus(Status.OPEN);
    };
    socket.onmessage = (event) => {
      if (socket !== this.#socket) return;
      this.#lastHeard = this.#timers.now();
      const frame = typeof event.data === 'string' ? event.data : '';
      this.#inbox = this.#inbox
        .then(() => this.#envelope.openFrame(frame))
        .then((message) => {
          if (message) this.#onMessage(message);
        })
        .catch(() => {});
    };
    socket.onerror = () => {};
    socket.onclose = () => {
      this.#inbox = this.#inbox.then(() => this.#socketGone(socket));
    };
  }

  #socketGone(socket) {
    if (socket !== this.#socket) return;
    this.#socket = null;
    this.#clearTimer('ping');
    if (this.#status === Status.CLOSED) return;
    this.#goDown();
  }

  #goDown() {
    if (this.#downSince === null) {
      this.#downSince = this.#timers.now();
      this.#armLostTimer();
    }
    this.#setStatus(Status.DOWN);
    const delays = this.#timing.retryDelays;
    const delay = delays[Math.min(this.#failures, delays.length - 1)];
    this.#failures += 1;
    this.#clearTimer('retry');
    this.#pending.retry = this.#timers.setTimeout(() => this.#connect(), delay);
  }

  #armLostTimer() {
    this.#clearTimer('lost');
    const remaining = this.#downSince + this.#timing.lostAfter - this.#timers.now();
    this.#pending.lost = this.#timers.setTimeout(() => {
      this.#pending.lost = null;
      if (this.#status === Status.OPEN || this.#status === Status.CLOSED) return;
      this.#lost = true;
      this.#emit();
    }, Math.max(0, remaining));
  }

  #armPing() {
    this.#clearTimer('ping');
    this.#pending.ping = this.#timers.setTimeout(() => {
      this.#pending.ping = null;
      const socket = this.#socket;
      if (!socket || this.#status !== Status.OPEN) return;
      if (this.#timers.now() - this.#lastHeard >= this.#timing.silentAfter) {
        // A dead peer may keep a socket "open" for minutes; give it up and try afresh.
        this.#closeQuietly(socket);
        this.#socketGone(socket);
        return;
      }
      this.send({ type: 'ping' });
      this.#armPing();
    }, this.#timing.pingInterval);
  }

  #closeQuietly(socket) {
    socket.onopen = socket.onmessage = socket.onclose = socket.onerror = null;
    try {
      socket.close();
    } catch {
      // Closing a socket that never connected may throw in some browsers; it is gone either way.
    }
  }

  #clearTimer(which) {
    if (this.#pending[which] !== null) this.#timers.clearTimeout(this.#pending[which]);
    this.#pending[which] = null;
  }

  #clearTimers() {
    this.#clearTimer('retry');
    this.#clearTimer('lost');
    this.#clearTimer('ping');
  }

  #setStatus(status) {
    this.#status = status;
    this.#emit();
  }

  #emit() {
    this.#onStatus({
      status: this.#status,
      attempt: this.#attempt,
      everOpened: this.#everOpened,
      lost: this.#lost,
    });
  }
}
