// The test phone as a command:
//   topics <key>                      the two topics, as JSON {"cmd", "reply"}
//   seal <key> <topic>                the envelope of standard input (UTF-8)
//   open <key> <topic> <envelope>     the text of the envelope; exit status 1 when it does not open
//   link <pairing link>               what the link carries, as JSON {"page", "key", "server"}
//   send <pairing link> <cmd> [options]
//                                     pairs from the link, sends the command through the relay the link names and
//                                     waits for the reply that carries its id; prints {"envelope", "reply"} (reply
//                                     null when none came in time)
//     --args <json>        the command's arguments
//     --id <n>             the command id (a fresh one by default)
//     --skew <seconds>     added to the phone's clock for "t"
//     --dev <name>         the device name sent with the command
//     --key <key>          seals with this key instead of the link's
//     --seal-topic <topic> seals for this topic instead of the command topic (the AAD)
//     --to-topic <topic>   publishes to this topic instead of the command topic
//     --flip               changes one character of the envelope
//     --envelope <text>    sends this envelope as it is (a replay)
//     --wait-ms <n>        how long to wait for the reply (10 s by default; 0: sends without waiting)
// <key> is the key's base64url text.
import { readFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { parseArgs } from 'node:util';
import { fromBase64url, open, readPairingLink, seal, topics } from './phone.mjs';

function keyOf(text) {
  const key = fromBase64url(text);
  if (!key || key.length !== 32) throw new Error(`not a 32-byte key: ${text}`);
  return key;
}

// Reads the reply topic's stream from now on and gives the first reply whose "re" is the id (later copies and other
// ids are ignored), or null after the wait.
function awaitReply(server, key, replyTopic, id, waitMs) {
  const controller = new AbortController();
  let ready;
  const subscribed = new Promise((resolve) => { ready = resolve; });
  const reply = (async () => {
    const timer = setTimeout(() => controller.abort(), waitMs);
    try {
      const response = await fetch(`${server}/${replyTopic}/json`, { signal: controller.signal });
      ready();
      const decoder = new TextDecoder();
      let pending = '';
      for await (const chunk of response.body) {
        pending += decoder.decode(chunk, { stream: true });
        let end;
        while ((end = pending.indexOf('\n')) >= 0) {
          const line = pending.slice(0, end);
          pending = pending.slice(end + 1);
          const event = JSON.parse(line);
          if (event.event !== 'message') continue;
          const text = await open(key, replyTopic, event.message);
          const answer = text === null ? null : JSON.parse(text);
          if (answer && answer.re === id) return answer;
        }
      }
      return null;
    } catch {
      ready();
      return null;
    } finally {
      clearTimeout(timer);
      controller.abort();
    }
  })();
  return { subscribed, reply };
}

async function send(link, cmd, flags) {
  const paired = readPairingLink(link);
  const key = keyOf(paired.key);
  const own = await topics(key);
  const id = flags.id ?? randomBytes(6).toString('hex');
  let envelope = flags.envelope;
  if (envelope === undefined) {
    const t = Date.now() / 1000 + Number(flags.skew ?? 0);
    const command = { n: id, cmd, args: JSON.parse(flags.args ?? '{}'), t };
    if (flags.dev !== undefined) command.dev = flags.dev;
    envelope = await seal(flags.key ? keyOf(flags.key) : key, flags['seal-topic'] ?? own.cmd, JSON.stringify(command));
  }
  if (flags.flip) {
    const at = Math.floor(envelope.length / 2);
    envelope = envelope.slice(0, at) + (envelope[at] === 'A' ? 'B' : 'A') + envelope.slice(at + 1);
  }
  const waitMs = Number(flags['wait-ms'] ?? 10000);
  const waiting = waitMs > 0 ? awaitReply(paired.server, key, own.reply, id, waitMs)
    : { subscribed: Promise.resolve(), reply: Promise.resolve(null) };
  await waiting.subscribed;
  const published = await fetch(`${paired.server}/${flags['to-topic'] ?? own.cmd}`, { method: 'POST', body: envelope });
  if (published.status !== 200) throw new Error(`the relay refused the command: ${published.status}`);
  process.stdout.write(JSON.stringify({ envelope, reply: await waiting.reply }));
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
  case 'send': {
    const { values: flags, positionals } = parseArgs({
      args,
      allowPositionals: true,
      options: {
        args: { type: 'string' }, id: { type: 'string' }, skew: { type: 'string' }, dev: { type: 'string' },
        key: { type: 'string' }, 'seal-topic': { type: 'string' }, 'to-topic': { type: 'string' },
        flip: { type: 'boolean' }, envelope: { type: 'string' }, 'wait-ms': { type: 'string' },
      },
    });
    await send(positionals[0], positionals[1], flags);
    break;
  }
  default:
    process.stderr.write(`phone: unknown verb ${verb}\n`);
    process.exit(2);
}
