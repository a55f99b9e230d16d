// The envelope around every WebSocket message, the page's half of the program's WebSocketSecurity
// (src/server/websocket_security.h). Byte format, lower-case hexadecimal on the wire:
//   initialisation vector (12 random bytes) | ciphertext (as long as the UTF-8 text) | tag (16)
// AES-256-GCM, no additional data, key = SHA-256 over the UTF-8 bytes of the token text.
//
// crypto.subtle exists only in secure contexts (https, localhost). A tablet that opens
// http://192.168.x.y:8080 has none, so the audited pure-JS ciphers take over there; both paths
// produce the same bytes. crypto.getRandomValues, which supplies the vectors, is available in
// every context.
import { gcm } from '@noble/ciphers/aes';
import { sha256 } from '@noble/hashes/sha2';

export const IV_BYTES = 12;
export const TAG_BYTES = 16;
const OVERHEAD = IV_BYTES + TAG_BYTES;

const HEX_DIGITS = '0123456789abcdef';
const HEX_TEXT = /^[0-9a-fA-F]*$/;

/** Lower-case hexadecimal, high nibble first. */
export function bytesToHex(bytes) {
  let text = '';
  for (const byte of bytes) text += HEX_DIGITS[byte >> 4] + HEX_DIGITS[byte & 0x0f];
  return text;
}

/** Bytes of a hexadecimal text of either case, or null for an odd length or a non-digit. */
export function hexToBytes(text) {
  if (typeof text !== 'string' || text.length % 2 !== 0 || !HEX_TEXT.test(text)) return null;
  const bytes = new Uint8Array(text.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(text.substr(2 * i, 2), 16);
  return bytes;
}

function defaultRandom() {
  const c = globalThis.crypto;
  if (c && typeof c.getRandomValues === 'function') return (bytes) => c.getRandomValues(bytes);
  return null;
}

async function webCryptoCipher(subtle, tokenBytes) {
  const digest = new Uint8Array(await subtle.digest('SHA-256', tokenBytes));
  const key = await subtle.importKey('raw', digest, { name: 'AES-GCM' }, false, [
    'encrypt',
    'decrypt',
  ]);
  digest.fill(0);
  const params = (iv) => ({ name: 'AES-GCM', iv, tagLength: TAG_BYTES * 8 });
  return {
    encrypt: async (iv, data) => new Uint8Array(await subtle.encrypt(params(iv), key, data)),
    decrypt: async (iv, sealed) => new Uint8Array(await subtle.decrypt(params(iv), key, sealed)),
  };
}

function nobleCipher(tokenBytes) {
  const key = sha256(tokenBytes);
  // A GCM object serves one message: a fresh one per call.
  return {
    encrypt: async (iv, data) => gcm(key, iv).encrypt(data),
    decrypt: async (iv, sealed) => gcm(key, iv).decrypt(sealed),
  };
}

/**
 * Derives the key from the token and returns the envelope functions:
 *   seal(text)          -> Promise<string>       envelope of the text's UTF-8 bytes
 *   open(envelope)      -> Promise<string|null>  the text, or null on any failure
 *   sealMessage(object) -> Promise<string>       the carrier frame {"type":"encrypted",...}
 *   openFrame(frame)    -> Promise<object|null>  the message inside a carrier frame, or null
 *   backend             'webcrypto' or 'noble'
 *
 * options.subtle: the SubtleCrypto to use; null forces the pure-JS path. Default:
 * globalThis.crypto.subtle where it exists.
 * options.getRandomValues: fills a Uint8Array with secure random bytes (tests pass a fixed one).
 * Default: globalThis.crypto.getRandomValues. Without any, seal rejects; there is no weak fallback.
 */
export async function createEnvelope(token, options = {}) {
  if (typeof token !== 'string') throw new TypeError('envelope token must be a string');
  const subtle = 'subtle' in options ? options.subtle : globalThis.crypto?.subtle;
  const getRandomValues = options.getRandomValues ?? defaultRandom();
  const tokenBytes = new TextEncoder().encode(token);
  const cipher = subtle ? await webCryptoCipher(subtle, tokenBytes) : nobleCipher(tokenBytes);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8', { fatal: true });

  async function seal(text) {
    if (!getRandomValues) throw new Error('No secure random source for the envelope');
    const iv = new Uint8Array(IV_BYTES);
    getRandomValues(iv);
    const sealed = await cipher.encrypt(iv, encoder.encode(text));
    return bytesToHex(iv) + bytesToHex(sealed);
  }

  async function open(envelope) {
    const bytes = hexToBytes(envelope);
    if (!bytes || bytes.length < OVERHEAD) return null;
    try {
      const plain = await cipher.decrypt(bytes.subarray(0, IV_BYTES), bytes.subarray(IV_BYTES));
      return decoder.decode(plain);
    } catch {
      // Tag mismatch (another key, altered bytes) or bytes that are not UTF-8.
      return null;
    }
  }

  async function sealMessage(message) {
    const envelope = await seal(JSON.stringify(message));
    return JSON.stringify({ type: 'encrypted', envelope });
  }

  async function openFrame(frame) {
    let carrier;
    try {
      carrier = JSON.parse(frame);
    } catch {
      return null;
    }
    if (!carrier || carrier.type !== 'encrypted' || typeof carrier.envelope !== 'string') {
      return null;
    }
    const text = await open(carrier.envelope);
    if (text === null) return null;
    try {
      const message = JSON.parse(text);
      return message !== null && typeof message === 'object' && !Array.isArray(message)
        ? message
        : null;
    } catch {
      return null;
    }
  }

  return Object.freeze({
    backend: subtle ? 'webcrypto' : 'noble',
    seal,
    open,
    sealMessage,
    openFrame,
  });
}
