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
