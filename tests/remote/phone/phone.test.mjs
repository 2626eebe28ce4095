// The test phone against the known answer, and against an AES-GCM that shares no code with the Mac's or Node's.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { gcm } from '@noble/ciphers/aes.js';
import { fromBase64url, open, seal, toBase64url, topics } from './phone.mjs';

const key = Uint8Array.from({ length: 32 }, (_, i) => i);
const nonce = Uint8Array.from({ length: 12 }, (_, i) => i);
const command = '{"n":"abc","cmd":"panel","args":{},"t":1700000000}';
const knownEnvelope =
  'AAECAwQFBgcICQoLPCC4Of_Ho3nuY7up0oQcT7n091WeHjNeFEWE93oaIoh6bYLe2-MoqUOUT924txgI3iQ5GhGoMwUIMjIt1yNkNyH2';

test('known answer: key text, topics and envelope', async () => {
  assert.equal(toBase64url(key), 'AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8');
  const { cmd, reply } = await topics(key);
  assert.equal(cmd, 'quorvello-42d89614a97dca0e0d48671b');
  assert.equal(reply, 'quorvello-10d199f0e6e531fc198dd01a');
  assert.equal(await seal(key, cmd, command, nonce), knownEnvelope);
  assert.equal(await open(key, cmd, knownEnvelope), command);
  assert.equal(await open(key, reply, knownEnvelope), null);
});

test('a pure-JS AES-GCM opens the known envelope and refuses it for the other topic', async () => {
  const { cmd, reply } = await topics(key);
  const bytes = fromBase64url(knownEnvelope);
  const aad = (topic) => new TextEncoder().encode(topic);
  const plain = gcm(key, bytes.subarray(0, 12), aad(cmd)).decrypt(bytes.subarray(12));
  assert.equal(new TextDecoder().decode(plain), command);
  assert.throws(() => gcm(key, bytes.subarray(0, 12), aad(reply)).decrypt(bytes.subarray(12)));
});

test('base64url decoding is strict', () => {
  const cases = [
    ['AAECAw', [0, 1, 2, 3]],
    ['AAECAw==', [0, 1, 2, 3]],
    ['-_-_', [0xfb, 0xff, 0xbf]],
    ['+/+/', [0xfb, 0xff, 0xbf]],
    ['', []],
    ['AAECA', null],      // a length no bytes have
    ['AAECAw=', null],    // padding short of a whole group
    ['AAECAx', null],     // bits after the last byte
    ['AAE CAw', null],
    ['AAECAw\n', null],
    ['AAEC*w', null],
    ['AA=CAw==', null],
  ];
  for (const [text, bytes] of cases)
    assert.deepEqual(fromBase64url(text) && [...fromBase64url(text)], bytes, JSON.stringify(text));
});
