// What the server makes of lines that no well-behaved client sends: ids that a double cannot hold, a NUL byte inside
// a line, a line far too long. Through a raw pipe, and inside a session of the SDK's own client.
import { deserializeMessage } from '@modelcontextprotocol/sdk/shared/stdio.js';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { connect, executable } from './support/server.mjs';

const MiB = 1024 * 1024;
const ping = (id, extra = '') => `{"jsonrpc":"2.0","id":${id},"method":"ping"${extra}}`;
const withNul = `${ping('"nul"')}\0{"trailing":true}`;
const tooLong = ping('"long"', `,"pad":"${'x'.repeat(64 * MiB)}"`);
const parseError = why => ({ jsonrpc: '2.0', error: { code: -32700, message: `Parse error: ${why}` } });
const holdsNul = parseError('the line holds a NUL byte');
const longerThan4MiB = parseError('the line is longer than 4 MiB');

// The peak of the process's resident memory, in MiB.
function peakMiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

test('through a raw pipe every id comes back as written and a bad line costs only itself', async () => {
  const server = spawn(executable, ['cli', 'mcp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  server.stdout.setEncoding('utf8');
  server.stdout.on('data', chunk => { output += chunk; });
  const ids = ['18446744073709551616', '123456789012345678901234567890', '-9223372036854775809', '-0', '7'];
  for (const id of ids)
    server.stdin.write(ping(id) + '\n');
  server.stdin.write(withNul + '\n');
  server.stdin.write(tooLong + '\n');
  server.stdin.write(ping('"last"') + '\n');
  while (!output.includes('"last"'))
    await once(server.stdout, 'data');
  const peak = peakMiB(server.pid);
  server.stdin.end();
  const [code] = await once(server, 'exit');

  const lines = output.trimEnd().split('\n');
  assert.deepEqual(lines, [
    ...ids.map(id => `{"id":${id},"jsonrpc":"2.0","result":{}}`),
    '{"error":{"code":-32700,"message":"Parse error: the line holds a NUL byte"},"jsonrpc":"2.0"}',
    '{"error":{"code":-32700,"message":"Parse error: the line is longer than 4 MiB"},"jsonrpc":"2.0"}',
    '{"id":"last","jsonrpc":"2.0","result":{}}',
  ]);
  // The SDK takes the parse errors as messages; the ids past 2^53 it could neither send nor read exactly.
  assert.deepEqual(deserializeMessage(lines.at(-3)), holdsNul);
  assert.deepEqual(deserializeMessage(lines.at(-2)), longerThan4MiB);
  assert.ok(peak < 48, `a 64 MiB line grew the server to ${peak.toFixed(1)} MiB`);
  assert.equal(code, 0);
});

test("inside the SDK client's session a NUL line and a long one are parse errors, and the session goes on",
  async () => {
    const { client, transport } = await connect();
    const errors = [];
    client.onerror = error => errors.push(error.message);
    try {
      // The transport keeps its process to itself; the lines no SDK would write go to it directly.
      transport._process.stdin.write(withNul + '\n' + tooLong + '\n');
      assert.deepEqual(await client.ping(), {});
      assert.equal((await client.listTools()).tools.length, 16);
      assert.equal(errors.length, 2, errors.join('\n'));
      for (const error of errors)
        assert.match(error, /-32700/, 'each parse error reached the client as a response to nothing it asked');
    } finally {
      await client.close();
    }
  });
