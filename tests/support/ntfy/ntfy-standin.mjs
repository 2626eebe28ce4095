// A stand-in for an ntfy server on the loopback interface, written from ntfy's published interface: publishing with
// POST or PUT to /<topic>, polling with GET /<topic>/json?poll=1, and subscribing with GET /<t1>,<t2>/json[?since=]
// to a stream of JSON lines: the open event, the cached messages from `since` on (a Unix time, inclusive, or "all"),
// then the messages as they are published and a keepalive at a set interval. Knobs for the tests, and a log of every
// request.
//
// Usage: node ntfy-standin.mjs --port-file <file> [--log <file>] [--status <code>] [--delay-ms <n>]
//                               [--keepalive-ms <n>] [--tls-cert <file> --tls-key <file>]
//   --port-file     where the port it listens on is written (whole, once it listens)
//   --log           where each request is appended as one line of JSON: method, url, headers as [name, value] pairs
//                   in the order sent, the body as base64, and "at" (milliseconds since 1970); a TLS handshake that
//                   failed is logged as {"tlsError": <reason>, "at"}
//   --status        answers every publish with this status (and an ntfy error body) instead of taking it
//   --delay-ms      waits this long before answering any request
//   --keepalive-ms  the interval of the streams' keepalive events (ntfy's 45 s by default)
//   --tls-cert, --tls-key  serves HTTPS with this certificate
//
// The knobs of the streams, changed while it runs by POST /~/knobs with a JSON object of these (others stay):
//   status        answers each subscription with this status instead of the stream (null: the stream)
//   contentType   the stream's Content-Type (null: ntfy's "application/x-ndjson; charset=utf-8")
//   closeAfter    ends each stream after this many lines, the open event counted (null: never)
//   closeAfterKeepalive  ends each stream right after its first keepalive
//   refuseMs      for this long from now, a subscription's connection is dropped without an answer
//   timeOffset    seconds added to the time of every message published from now on (a relay clock that is off)
// POST /~/reset drops every open stream's connection, having first set the knobs its body holds if it holds any (so
// that a refusal counts from the drop); POST /~/inject writes its body as one line into every open stream. Each is
// answered with the time it was made: {"ok": true, "at": <milliseconds since 1970>}.
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { appendFileSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { parseArgs } from 'node:util';
import rfc2047 from 'rfc2047';

const { values: options } = parseArgs({
  options: {
    'port-file': { type: 'string' },
    log: { type: 'string' },
    status: { type: 'string' },
    'delay-ms': { type: 'string', default: '0' },
    'keepalive-ms': { type: 'string', default: '45000' },
    'tls-cert': { type: 'string' },
    'tls-key': { type: 'string' },
  },
});

// ntfy's rules: a topic name, the largest message, how long messages are kept.
const topicRule = /^[-_A-Za-z0-9]{1,64}$/;
const messageLimit = 4096;
const cacheSeconds = 12 * 60 * 60;

const messages = new Map();
// The open streams: each with its topics and a function that writes one event to it.
const streams = new Set();
const knobs = {
  status: null, contentType: null, closeAfter: null, closeAfterKeepalive: false, refuseUntil: 0, timeOffset: 0,
};

function log(entry) {
  if (options.log) appendFileSync(options.log, JSON.stringify({ ...entry, at: Date.now() }) + '\n');
}

function eventId() {
  return randomBytes(6).toString('hex');
}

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
  const time = Math.floor(Date.now() / 1000) + knobs.timeOffset;
  const message = {
    id: eventId(),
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
  for (const stream of streams) if (stream.topics.includes(topic)) stream.write(message);
  answer(response, 200, message);
}

// A subscription: the open event, the cached messages from `since` on, then live messages and keepalives.
function subscribe(request, response, topics, since) {
  if (Date.now() < knobs.refuseUntil) return request.socket.destroy();
  if (knobs.status !== null) return refuse(response, knobs.status, knobs.status * 100 + 1, 'refused by the test');
  response.writeHead(200, { 'Content-Type': knobs.contentType ?? 'application/x-ndjson; charset=utf-8' });
  const topicList = topics.join(',');
  let lines = 0;
  const stream = {
    topics,
    socket: request.socket,
    writeLine(text) {
      response.write(text + '\n');
      lines += 1;
      if (knobs.closeAfter !== null && lines >= knobs.closeAfter) stream.close();
    },
    write(event) {
      stream.writeLine(JSON.stringify(event));
    },
    close() {
      if (!streams.delete(stream)) return;
      clearInterval(stream.keepalive);
      response.end();
    },
  };
  streams.add(stream);
  response.on('close', () => {
    streams.delete(stream);
    clearInterval(stream.keepalive);
  });
  const now = () => Math.floor(Date.now() / 1000);
  stream.write({ id: eventId(), time: now(), event: 'open', topic: topicList });
  if (since !== null) {
    const from = since === 'all' ? 0 : Number(since);
    const cached = topics.flatMap((topic) => messages.get(topic) ?? []).filter((message) => message.time >= from);
    cached.sort((a, b) => a.time - b.time);
    for (const message of cached) if (streams.has(stream)) stream.write(message);
  }
  stream.keepalive = setInterval(() => {
    stream.write({ id: eventId(), time: now(), event: 'keepalive', topic: topicList });
    if (knobs.closeAfterKeepalive) stream.close();
  }, Number(options['keepalive-ms']));
}

function setKnobs(body) {
  for (const [name, value] of Object.entries(JSON.parse(body.toString('utf8')))) {
    if (name === 'refuseMs') knobs.refuseUntil = Date.now() + value;
    else knobs[name] = value;
  }
}

function control(response, action, body) {
  const at = Date.now();
  if (action === 'knobs') {
    setKnobs(body);
  } else if (action === 'reset') {
    if (body.length > 0) setKnobs(body);
    for (const stream of [...streams]) {
      streams.delete(stream);
      clearInterval(stream.keepalive);
      stream.socket.destroy();
    }
  } else if (action === 'inject') {
    for (const stream of [...streams]) stream.writeLine(body.toString('utf8'));
  } else {
    return refuse(response, 404, 40401, 'page not found');
  }
  answer(response, 200, { ok: true, at });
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
  if (parts.length === 2 && parts[0] === '~' && request.method === 'POST') return control(response, parts[1], body);
  const topics = topic.split(',');
  if (parts.length === 2 && parts[1] === 'json' && request.method === 'GET' && !url.searchParams.has('poll')
      && topics.every((name) => topicRule.test(name)))
    return subscribe(request, response, topics, url.searchParams.get('since'));
  if (parts.length === 1 && topicRule.test(topic) && (request.method === 'POST' || request.method === 'PUT'))
    return publish(request, response, topic, body);
  if (parts.length === 2 && parts[1] === 'json' && topicRule.test(topic) && request.method === 'GET'
      && url.searchParams.has('poll'))
    return poll(response, topic);
  refuse(response, 404, 40401, 'page not found');
}

function handle(request, response) {
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    const body = Buffer.concat(chunks);
    const headers = [];
    for (let i = 0; i < request.rawHeaders.length; i += 2)
      headers.push([request.rawHeaders[i], Buffer.from(request.rawHeaders[i + 1], 'latin1').toString('utf8')]);
    log({ method: request.method, url: request.url, headers, body: body.toString('base64') });
    setTimeout(() => route(request, response, body), Number(options['delay-ms']));
  });
}

const server = options['tls-cert']
  ? createHttpsServer({ cert: readFileSync(options['tls-cert']), key: readFileSync(options['tls-key']) }, handle)
  : createHttpServer(handle);
server.on('tlsClientError', (error) => log({ tlsError: error.code ?? error.message }));

server.listen(0, '127.0.0.1', () => {
  const file = options['port-file'];
  writeFileSync(file + '.new', String(server.address().port));
  renameSync(file + '.new', file);
});
process.on('SIGTERM', () => process.exit(0));
