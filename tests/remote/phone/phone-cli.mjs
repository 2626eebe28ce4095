// The test phone as a command:
//   topics <key>                      the two topics, as JSON {"cmd", "reply"}
//   seal <key> <topic>                the envelope of standard input (UTF-8)
//   open <key> <topic> <envelope>     the text of the envelope; exit status 1 when it does not open
//   link <pairing link>               what the link carries, as JSON {"page", "key", "server"}
// <key> is the key's base64url text.
import { readFileSync } from 'node:fs';
import { fromBase64url, open, readPairingLink, seal, topics } from './phone.mjs';

function keyOf(text) {
  const key = fromBase64url(text);
  if (!key || key.length !== 32) throw new Error(`not a 32-byte key: ${text}`);
  return key;
}

const [verb, ...args] = process.argv.slice(2);
switch (verb) {
  case 'topics':
    process.stdout.write(JSON.stringify(await topics(keyOf(args[0]))));
    break;
  case 'seal': {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(readFileSync(0));
    process.stdout.write(await seal(keyOf(args[0]), args[1], text));
    break;
  }
  case 'open': {
    const text = await open(keyOf(args[0]), args[1], args[2]);
    if (text === null) process.exit(1);
    process.stdout.write(text);
    break;
  }
  case 'link':
    process.stdout.write(JSON.stringify(readPairingLink(args[0])));
    break;
  default:
    process.stderr.write(`phone: unknown verb ${verb}\n`);
    process.exit(2);
}
