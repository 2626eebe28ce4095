// A stand-in for an ntfy server on the loopback interface, written from ntfy's published interface: publishing with
// POST or PUT to /<topic> and polling with GET /<topic>/json?poll=1. Knobs for the tests, and a log of every request.
//
// Usage: node ntfy-standin.mjs --port-file <file> [--log <file>] [--status <code>] [--delay-ms <n>]
//   --port-file  where the port it listens on is written (whole, once it listens)
//   --log        where each request is appended as one line of JSON: method, url, headers as [name, value] pairs in
//                the order sent, and the body as base64
//   --status     answers every publish with this status (and an ntfy error body) instead of taking it
//   --delay-ms   waits this long before answering any request
import { createServer } from 'node:http';
import { appendFileSync, renameSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { parseArgs } from 'node:util';
import rfc2047 from 'rfc2047';

const { values: options } = parseArgs({
  options: {
    'port-file': { type: 'string' },
    log: { type: 'string' },
    status: { type: 'string' },
    'delay-ms': { type: 'string', default: '0' },
  },
});

// ntfy's rules: a topic name, the largest message, how long messages are kept.
const topicRule = /^[-_A-Za-z0-9]{1,64}$/;
const messageLimit = 4096;
const cacheSeconds = 12 * 60 * 60;

const messages = new Map();

// Header values arrive as Latin-1 text of their bytes: the bytes read as UTF-8, as ntfy reads them, then its MIME
// word decoding ("=?UTF-8?B?...?=").
function header(request, ...names) {
  for (const name of names) {
    const raw = request.headers[name.toLowerCase()];
    if (raw !== undefined) return rfc2047.decode(Buffer.from(raw, 'latin1').toString('utf8'));
  }
  return undefined;
}

function answer(response, status, body) {
  const text = typeof body === 'string' ? body : JSON.stringify(body) + '\n';
  response.writeHead(status, { 'Content-Type': 'application/json' });
  response.end(text);
}

function refuse(response, status, code, error) {
  answer(response, status, { code, http: status, error });
}

function publish(request, response, topic, body) {
  if (options.status !== undefined) {
    const status = Number(options.status);
    return answer(response, status, status === 204 ? '' : { http: status });
  }
  if (body.length > messageLimit) return refuse(response, 413, 41301, 'message too large');
  const time = Math.floor(Date.now() / 1000);
  const message = {
    id: randomBytes(6).toString('hex'),
    time,
    expires: time + cacheSeconds,
    event: 'message',
    topic,
    message: body.toString('utf8'),
  };
  const title = header(request, 'X-Title', 'Title', 'ti', 't');
  if (title !== undefined) message.title = title;
  const tags = header(request, 'X-Tags', 'Tags', 'Tag', 'ta');
  if (tags !== undefined) message.tags = tags.split(',').map((tag) => tag.trim()).filter((tag) => tag);
  if (!messages.has(topic)) messages.set(topic, []);
  messages.get(topic).push(message);
  answer(response, 200, message);
}

function poll(response, topic) {
  const lines = (messages.get(topic) ?? []).map((message) => JSON.stringify(message) + '\n');
  response.writeHead(200, { 'Content-Type': 'application/x-ndjson; charset=utf-8' });
  response.end(lines.join(''));
}

function route(request, response, body) {
  const url = new URL(request.url, 'http://localhost');
  const parts = url.pathname.split('/').slice(1);
  const topic = parts[0];
  if (parts.length === 1 && topicRule.test(topic) && (request.method === 'POST' || request.method === 'PUT'))
    return publish(request, response, topic, body);
  if (parts.length === 2 && parts[1] === 'json' && topicRule.test(topic) && request.method === 'GET'
      && url.searchParams.has('poll'))
    return poll(response, topic);
  refuse(response, 404, 40401, 'page not found');
}

const server = createServer((request, response) => {
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    const body = Buffer.concat(chunks);
    if (options.log) {
      const headers = [];
      for (let i = 0; i < request.rawHeaders.length; i += 2)
        headers.push([request.rawHeaders[i], Buffer.from(request.rawHeaders[i + 1], 'latin1').toString('utf8')]);
      const entry = { method: request.method, url: request.url, headers, body: body.toString('base64') };
      appendFileSync(options.log, JSON.stringify(entry) + '\n');
    }
    setTimeout(() => route(request, response, body), Number(options['delay-ms']));
  });
});

server.listen(0, '127.0.0.1', () => {
  const file = options['port-file'];
  writeFileSync(file + '.new', String(server.address().port));
  renameSync(file + '.new', file);
});
process.on('SIGTERM', () => process.exit(0));
