// The page's envelope against the program's: both directions, through both the WebCrypto path
// and the pure-JS path. The program side is the envelope_tool binary built from
// tests/tools/envelope_tool.cpp; ORV_ENVELOPE_TOOL names it. Without it the cross-check tests fail
// (they must not pass silently in CI).
//
// run: ORV_ENVELOPE_TOOL=/path/to/envelope_tool node --test web/test/
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { describe, it } from 'node:test';

import { bytesToHex, createEnvelope, hexToBytes } from '../src/envelope.js';

// Shared with src/server/websocket_security_test.cpp: a token, and {"type":"ping"} sealed under
// SHA-256 of it with the vector 000102030405060708090a0b by an independent implementation.
const TOKEN = '3f9a1c07e2b45d68a0c1f2e3d4b5a697';
const OTHER_TOKEN = '0123456789abcdef0123456789abcdef';
const KNOWN_PLAINTEXT = '{"type":"ping"}';
const KNOWN_ENVELOPE =
  '000102030405060708090a0b2d64d0f5db4059018462b217701e7a6ef17f8f6966a6b4cb89528b5b73f386';
const KNOWN_EMPTY_ENVELOPE = '000102030405060708090a0bf73b0c26ed41b1570e546d99fb45f553';

const fixedVector = (bytes) => bytes.forEach((_, i) => (bytes[i] = i));

const BACKENDS = [
  { name: 'webcrypto', options: {} },
  { name: 'noble', options: { subtle: null } },
];

const PLAINTEXTS = [
  { name: 'one byte', text: 'x' },
  { name: 'json command', text: '{"type":"geometry","id":2,"left":-1920,"top":0,"width":800}' },
  { name: 'UTF-8 text', text: 'Pilot \u00e9\u00e9 \u2192 \u{1f6eb} \u65e5 "quoted" \\' },
  { name: '4 KiB', text: 'abcdefghijklmnopqrstuvwxyz'.repeat(158).slice(0, 4096) },
];

function runTool(token, mode, input) {
  const tool = process.env.ORV_ENVELOPE_TOOL;
  assert.ok(
    tool && existsSync(tool),
    'ORV_ENVELOPE_TOOL must name the envelope_tool binary (tests/tools/envelope_tool.cpp); ' +
      `got ${JSON.stringify(tool)}`,
  );
  const bytes = typeof input === 'string' ? Buffer.from(input, 'utf8') : input;
  const result = spawnSync(tool, [token, mode], { input: bytes });
  assert.equal(result.error, undefined, `envelope_tool did not run: ${result.error}`);
  return { status: result.status, stdout: result.stdout, stderr: result.stderr.toString() };
}

// text: a string (sealed as UTF-8) or a Buffer of raw bytes.
function toolSeal(token, text) {
  const { status, stdout, stderr } = runTool(token, 'seal', text);
  assert.equal(status, 0, `envelope_tool seal failed: ${stderr}`);
  return stdout.toString('ascii').trimEnd();
}

for (const backend of BACKENDS) {
  describe(`envelope (${backend.name})`, () => {
    const make = (token, extra = {}) => createEnvelope(token, { ...backend.options, ...extra });

    it('uses the requested implementation', async () => {
      assert.equal((await make(TOKEN)).backend, backend.name);
    });

    it('reproduces the known envelope: key is SHA-256 of the token text', async () => {
      const envelope = await make(TOKEN, { getRandomValues: fixedVector });
      assert.equal(await envelope.seal(KNOWN_PLAINTEXT), KNOWN_ENVELOPE);
      assert.equal(await envelope.seal(''), KNOWN_EMPTY_ENVELOPE);
      assert.equal(await envelope.open(KNOWN_ENVELOPE), KNOWN_PLAINTEXT);
      assert.equal(await envelope.open(KNOWN_ENVELOPE.toUpperCase()), KNOWN_PLAINTEXT);
    });

    it('seals to lower-case hex of 2 * (n + 28) digits with a fresh vector each time', async () => {
      const envelope = await make(TOKEN);
      for (const { name, text } of PLAINTEXTS) {
        const bytes = new TextEncoder().encode(text).length;
        const first = await envelope.seal(text);
        const second = await envelope.seal(text);
        assert.match(first, /^[0-9a-f]*$/, name);
        assert.equal(first.length, 2 * (bytes + 28), name);
        assert.notEqual(first.slice(0, 24), second.slice(0, 24), name);
        assert.equal(await envelope.open(first), text, name);
        assert.equal(await envelope.open(second), text, name);
      }
    });

    it('the program opens what the page sealed', async () => {
      const envelope = await make(TOKEN);
      for (const { name, text } of PLAINTEXTS) {
        const { status, stdout, stderr } = runTool(TOKEN, 'open', await envelope.seal(text));
        assert.equal(status, 0, `${name}: ${stderr}`);
        assert.equal(stdout.toString('utf8'), text, name);
      }
      // Under another run's token the program refuses it.
      const other = await make(OTHER_TOKEN);
      assert.equal(runTool(TOKEN, 'open', await other.seal(KNOWN_PLAINTEXT)).status, 1);
    });

    it('the page opens what the program sealed', async () => {
      const envelope = await make(TOKEN);
      const other = await make(OTHER_TOKEN);
      for (const { name, text } of PLAINTEXTS) {
        const sealed = toolSeal(TOKEN, text);
        assert.equal(await envelope.open(sealed), text, name);
        assert.equal(await other.open(sealed), null, name);
      }
      const empty = toolSeal(TOKEN, '');
      assert.equal(empty.length, 56);
      assert.equal(await envelope.open(empty), '');
    });

    it('refuses malformed and tampered envelopes', async () => {
      const envelope = await make(TOKEN);
      const good = KNOWN_ENVELOPE;
      const flip = (i) => good.slice(0, i) + (good[i] === '0' ? '1' : '0') + good.slice(i + 1);
      const rows = [
        ['empty string', ''],
        ['not a string', 42],
        ['odd length', good.slice(0, -1)],
        ['55 digits', good.slice(0, 55)],
        ['54 digits', good.slice(0, 54)],
        ['vector truncated', good.slice(2)],
        ['tag truncated', good.slice(0, -2)],
        ['byte appended', good + '00'],
        ['vector digit changed', flip(3)],
        ['ciphertext digit changed', flip(29)],
        ['tag digit changed', flip(good.length - 1)],
        ['non-hex letter', good.slice(0, 30) + 'g' + good.slice(31)],
        ['space inside', good.slice(0, 30) + ' ' + good.slice(31)],
        ['line break at end', good.slice(0, -1) + '\n'],
      ];
      for (const [name, input] of rows) {
        assert.equal(await envelope.open(input), null, name);
      }
      for (let i = 0; i < good.length; i++) {
        const changed = good.slice(0, i) + (good[i] === 'f' ? 'e' : 'f') + good.slice(i + 1);
        assert.equal(await envelope.open(changed), null, `digit ${i}`);
      }
    });

    it('refuses an authentic envelope whose bytes are not UTF-8', async () => {
      // The program seals any bytes; the page only accepts text.
      const sealed = toolSeal(TOKEN, Buffer.from([0xc3, 0x28]));
      const envelope = await make(TOKEN);
      assert.equal(await envelope.open(sealed), null);
    });

    it('wraps messages in the carrier object and unwraps them', async () => {
      const envelope = await make(TOKEN);
      const frame = await envelope.sealMessage({ type: 'select', id: 3 });
      const carrier = JSON.parse(frame);
      assert.deepEqual(Object.keys(carrier), ['type', 'envelope']);
      assert.equal(carrier.type, 'encrypted');
      const { status, stdout } = runTool(TOKEN, 'open', carrier.envelope);
      assert.equal(status, 0);
      assert.equal(stdout.toString('utf8'), '{"type":"select","id":3}');
      assert.deepEqual(await envelope.openFrame(frame), { type: 'select', id: 3 });

      const sealedText = async (text) =>
        JSON.stringify({ type: 'encrypted', envelope: await envelope.seal(text) });
      const refused = [
        ['not JSON', 'nope'],
        ['JSON null', 'null'],
        ['other type', JSON.stringify({ type: 'state', envelope: carrier.envelope })],
        ['envelope not a string', JSON.stringify({ type: 'encrypted', envelope: 7 })],
        ['bad envelope', JSON.stringify({ type: 'encrypted', envelope: 'zz' })],
        ['inner text not JSON', await sealedText('{"type":')],
        ['inner JSON not an object', await sealedText('[1,2]')],
      ];
      for (const [name, input] of refused) {
        assert.equal(await envelope.openFrame(input), null, name);
      }
    });
  });
}

describe('envelope, either path', () => {
  it('each opens what the other sealed', async () => {
    const web = await createEnvelope(TOKEN);
    const noble = await createEnvelope(TOKEN, { subtle: null });
    for (const { name, text } of PLAINTEXTS) {
      assert.equal(await noble.open(await web.seal(text)), text, name);
      assert.equal(await web.open(await noble.seal(text)), text, name);
    }
  });

  it('refuses to seal without a secure random source', async () => {
    const saved = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
    Object.defineProperty(globalThis, 'crypto', { value: undefined, configurable: true });
    try {
      const envelope = await createEnvelope(TOKEN, { subtle: null });
      await assert.rejects(envelope.seal('x'), /No secure random source/);
    } finally {
      Object.defineProperty(globalThis, 'crypto', saved);
    }
    assert.equal(typeof globalThis.crypto.getRandomValues, 'function');
  });

  it('hex helpers round-trip every byte value', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    const hex = bytesToHex(all);
    assert.match(hex, /^[0-9a-f]{512}$/);
    assert.deepEqual(hexToBytes(hex), all);
    assert.deepEqual(hexToBytes(hex.toUpperCase()), all);
    assert.equal(hexToBytes('abc'), null);
    assert.equal(hexToBytes('0g'), null);
  });
});
