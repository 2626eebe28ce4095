// A phone of the relay protocol, written from the protocol alone: its keys, topics, envelopes and pairing links,
// with WebCrypto for AES-GCM and SHA-256 and a base64url codec of its own.

const subtle = crypto.subtle;
const encoder = new TextEncoder();

export const defaultServer = 'https://ntfy.sh';
const nonceLength = 12;
const tagLength = 16;
const largestEnvelope = 65536;

// Both alphabets read alike: "+" and "-" are 62, "/" and "_" are 63.
const digits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const values = new Map([...digits].map((c, i) => [c, i]));
values.set('+', 62);
values.set('/', 63);

export function toBase64url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const count = Math.min(3, bytes.length - i);
    const group = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    for (let j = 0; j <= count; j++) text += digits[(group >> (18 - 6 * j)) & 63];
  }
  return text;
}

// The bytes of base64url (or standard Base64) text, with or without its "=" padding; null for any other text:
// a character outside the alphabets, a wrong length, or bits left over after the last byte that are not zero.
export function fromBase64url(text) {
  let body = text;
  if (body.length % 4 === 0 && body.endsWith('=')) body = body.slice(0, body.endsWith('==') ? -2 : -1);
  if (body.length % 4 === 1) return null;
  const bytes = new Uint8Array(Math.floor((body.length * 6) / 8));
  let pending = 0;
  let bits = 0;
  let at = 0;
  for (const c of body) {
    const value = values.get(c);
    if (value === undefined) return null;
    pending = ((pending << 6) | value) & 0xfff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes[at++] = (pending >> bits) & 0xff;
    }
  }
  return (pending & ((1 << bits) - 1)) === 0 ? bytes : null;
}

function joined(...parts) {
  const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

async function topic(label, key) {
  const digest = new Uint8Array(await subtle.digest('SHA-256', joined(encoder.encode(label), key)));
  const hex = [...digest.subarray(0, 12)].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `quorvello-${hex}`;
}

// The command topic (phone to Mac) and the reply topic (Mac to phone) of a 32-byte key.
export async function topics(key) {
  return { cmd: await topic('quorvello/cmd/v1', key), reply: await topic('quorvello/reply/v1', key) };
}

function aesKey(key, usage) {
  return subtle.importKey('raw', key, 'AES-GCM', false, [usage]);
}

function cipher(nonce, topicName) {
  return { name: 'AES-GCM', iv: nonce, additionalData: encoder.encode(topicName), tagLength: tagLength * 8 };
}

// The envelope of a text for a topic; a fresh random nonce unless one is given.
export async function seal(key, topicName, text, nonce = crypto.getRandomValues(new Uint8Array(nonceLength))) {
  const sealed = await subtle.encrypt(cipher(nonce, topicName), await aesKey(key, 'encrypt'), encoder.encode(text));
  return toBase64url(joined(nonce, new Uint8Array(sealed)));
}

// The text of an envelope, or null when it does not decode, has the wrong size, fails authentication or is not
// UTF-8.
export async function open(key, topicName, envelope) {
  const bytes = fromBase64url(envelope);
  if (!bytes || bytes.length < nonceLength + tagLength || bytes.length > largestEnvelope) return null;
  try {
    const [nonce, sealed] = [bytes.subarray(0, nonceLength), bytes.subarray(nonceLength)];
    const plain = await subtle.decrypt(cipher(nonce, topicName), await aesKey(key, 'decrypt'), sealed);
    return new TextDecoder('utf-8', { fatal: true }).decode(plain);
  } catch {
    return null;
  }
}

// What a pairing link carries in its fragment: the key text after "#k=" and the relay server after "&s=",
// percent-decoded (the default server when there is none).
export function readPairingLink(link) {
  const hash = link.indexOf('#k=');
  if (hash < 0) return null;
  const fragment = link.slice(hash + 3);
  const split = fragment.indexOf('&s=');
  if (split < 0) return { page: link.slice(0, hash), key: fragment, server: defaultServer };
  const server = decodeURIComponent(fragment.slice(split + 3));
  return { page: link.slice(0, hash), key: fragment.slice(0, split), server };
}
