// The stand-in against ntfy's published rules: topic names, the message limit, MIME-word headers, polling.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

const folder = mkdtempSync(join(tmpdir(), 'ntfy-standin-'));
const running = [];
after(() => {
  for (const child of running) child.kill();
  rmSync(folder, { recursive: true, force: true });
});

async function start(name, ...knobs) {
  const portFile = join(folder, name + '.port');
  const log = join(folder, name + '.log');
  const child = spawn(process.execPath, [new URL('./ntfy-standin.mjs', import.meta.url).pathname,
    '--port-file', portFile, '--log', log, ...knobs], { stdio: 'inherit' });
  running.push(child);
  let exited = null;
  child.on('exit', (code, signal) => { exited = signal ?? code; });
  while (!existsSync(portFile)) {
    if (exited !== null) throw new Error(`the stand-in ended (${exited}) before it listened`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  const base = 'http://127.0.0.1:' + readFileSync(portFile, 'utf8');
  const requests = () => readFileSync(log, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  return { base, requests };
}

test('publishes with MIME-word titles and tags, and polls them back in order', async () => {
  const { base, requests } = await start('publish');
  const first = await fetch(base + '/alerts_1', {
    method: 'POST',
    headers: { Title: '=?UTF-8?B?Wm/DqyBmaW5pc2hlZA==?=', Tags: 'laptop, x' },
    body: 'Busy for 45 min',
  });
  assert.equal(first.status, 200);
  const stored = await first.json();
  assert.equal(stored.title, 'Zoë finished');
  assert.deepEqual(stored.tags, ['laptop', 'x']);
  assert.equal(stored.message, 'Busy for 45 min');
  assert.equal(stored.topic, 'alerts_1');
  assert.equal((await fetch(base + '/alerts_1', { method: 'PUT', body: 'second' })).status, 200);

  const polled = (await (await fetch(base + '/alerts_1/json?poll=1')).text()).trim().split('\n').map(JSON.parse);
  assert.deepEqual(polled.map((message) => message.message), ['Busy for 45 min', 'second']);
  assert.equal((await (await fetch(base + '/other/json?poll=1')).text()), '');

  const [logged] = requests();
  assert.equal(logged.method, 'POST');
  assert.equal(logged.url, '/alerts_1');
  assert.deepEqual(logged.headers.filter(([name]) => name === 'Title'),
    [['Title', '=?UTF-8?B?Wm/DqyBmaW5pc2hlZA==?=']]);
  assert.equal(Buffer.from(logged.body, 'base64').toString(), 'Busy for 45 min');
});

test('refuses what ntfy refuses: topic names outside its rule and messages over 4,096 bytes', async () => {
  const { base } = await start('refuse');
  const post = (path, body = 'x') => fetch(base + path, { method: 'POST', body }).then((answer) => answer.status);
  for (const path of ['/' + 'a'.repeat(65), '/a.b', '/a%20b', '/caf%C3%A9', '/a/b', '/'])
    assert.equal(await post(path), 404, path);
  assert.equal(await post('/' + 'a'.repeat(64)), 200);
  assert.equal(await post('/big', 'x'.repeat(4096)), 200);
  assert.equal(await post('/big', 'x'.repeat(4097)), 413);
});

test('answers every publish with the status it is told, taking nothing', async () => {
  const { base } = await start('status', '--status', '500');
  assert.equal((await fetch(base + '/topic', { method: 'POST', body: 'x' })).status, 500);
  assert.equal(await (await fetch(base + '/topic/json?poll=1')).text(), '');
});

// Reads a stream's lines as they come until `enough` says so, then stops reading.
async function readStream(url, enough) {
  const controller = new AbortController();
  const response = await fetch(url, { signal: controller.signal });
  const events = [];
  const decoder = new TextDecoder();
  let pending = '';
  try {
    for await (const chunk of response.body) {
      pending += decoder.decode(chunk, { stream: true });
      for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        events.push(JSON.parse(pending.slice(0, end)));
        pending = pending.slice(end + 1);
      }
      if (enough(events)) break;
    }
  } finally {
    controller.abort();
  }
  return { status: response.status, type: response.headers.get('content-type'), events };
}

test('streams the open event, the cached messages from since on, live messages and keepalives', async () => {
  const { base } = await start('stream', '--keepalive-ms', '200');
  await fetch(base + '/one', { method: 'POST', body: 'cached' });
  await fetch(base + '/other', { method: 'POST', body: 'elsewhere' });
  const [cached] = (await (await fetch(base + '/one/json?poll=1')).text()).trim().split('\n').map(JSON.parse);

  const reading = readStream(`${base}/one,two/json?since=${cached.time}`, (events) =>
    events.some((event) => event.event === 'keepalive'));
  await new Promise((resolve) => setTimeout(resolve, 100));
  await fetch(base + '/two', { method: 'POST', body: 'live' });
  const { status, type, events } = await reading;
  assert.equal(status, 200);
  assert.match(type, /json/);
  assert.equal(events[0].event, 'open');
  assert.equal(events[0].topic, 'one,two');
  assert.deepEqual(events.filter((event) => event.event === 'message').map((event) => event.message),
    ['cached', 'live']);

  // A since after the cached message's time leaves it out; none at all gives no cached message.
  for (const url of [`${base}/one/json?since=${cached.time + 1}`, `${base}/one/json`]) {
    const later = await readStream(url, (seen) => seen.some((event) => event.event === 'keepalive'));
    assert.deepEqual(later.events.filter((event) => event.event === 'message'), [], url);
  }
});

test('the streams obey their knobs', async () => {
  const { base } = await start('knobs', '--keepalive-ms', '100');
  const knobs = (values) => fetch(base + '/~/knobs', { method: 'POST', body: JSON.stringify(values) });
  await knobs({ status: 503 });
  assert.equal((await fetch(base + '/one/json')).status, 503);
  await knobs({ status: null, contentType: 'text/plain', closeAfter: 2 });
  const closed = await readStream(base + '/one/json', () => false);
  assert.equal(closed.type, 'text/plain');
  assert.deepEqual(closed.events.map((event) => event.event), ['open', 'keepalive']);

  await knobs({ contentType: null, closeAfter: null, timeOffset: -400 });
  const published = await (await fetch(base + '/one', { method: 'POST', body: 'x' })).json();
  assert.ok(Math.abs(published.time - (Date.now() / 1000 - 400)) < 5);

  await knobs({ refuseMs: 5000 });
  await assert.rejects(fetch(base + '/one/json'));
});
