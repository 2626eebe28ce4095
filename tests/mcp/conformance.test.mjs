// The MCP conformance suite against the server, through a bridge from streamable HTTP to standard input and output.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { startBridge } from './support/bridge.mjs';
import { serverParams } from './support/server.mjs';

const suite = fileURLToPath(new URL('../../node_modules/@modelcontextprotocol/conformance/dist/index.js',
                                    import.meta.url));
const node20 = fileURLToPath(new URL('./support/node20.mjs', import.meta.url));
const baseline = fileURLToPath(new URL('./conformance-baseline.yml', import.meta.url));

let bridge;
before(async () => { bridge = await startBridge({ ...serverParams(), stderr: 'inherit' }); });
after(() => bridge.close());

async function conformance(...words) {
  try {
    const { stdout } = await promisify(execFile)(process.execPath,
                                                 ['--import', node20, suite, 'server', '--url', bridge.url, ...words]);
    return { code: 0, stdout };
  } catch (failure) {
    return { code: failure.code, stdout: `${failure.stdout}${failure.stderr}` };
  }
}

for (const scenario of ['server-initialize', 'tools-list']) {
  test(`${scenario} passes`, async () => {
    const { code, stdout } = await conformance('--scenario', scenario);
    assert.equal(code, 0, stdout);
  });
}

test('the rest of the active suite fails no more than the baseline says', async () => {
  const { code, stdout } = await conformance('--suite', 'active', '--expected-failures', baseline);
  assert.equal(code, 0, stdout);
});
