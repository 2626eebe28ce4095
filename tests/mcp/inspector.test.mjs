// The inspector's command-line client, a second client that nobody here wrote.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { executable, golden } from './support/server.mjs';

const build = fileURLToPath(new URL('../../node_modules/@modelcontextprotocol/inspector-cli/build/', import.meta.url));

// It looks for its own package.json as "../package.json" from the working folder, so it runs from its build folder.
function inspect(...words) {
  return JSON.parse(execFileSync(process.execPath, ['index.js', executable, 'cli', 'mcp', ...words],
                                 { cwd: build, encoding: 'utf8' }));
}

test('the inspector lists the tools', () => {
  assert.deepEqual(inspect('--method', 'tools/list').tools.map(tool => tool.name),
                   golden.tools.map(tool => tool.name));
});

test('the inspector calls the setup prompt', () => {
  const result = inspect('--method', 'tools/call', '--tool-name', 'quorvello_setup_prompt');
  assert.equal(result.isError, false);
  assert.match(JSON.parse(result.content[0].text).prompt, /^Quorvello is installed on this Mac\./);
});
