// The MCP server under test and what the tests compare it with. The test that runs this suite (tests/e2e, on an
// installed app) names the installed executable and the command-line link in the environment.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run these tests through ctest (McpAgainstApp)`);
  return value;
}

// The app's executable installed in the emulated machine, and the link `quorvello` that the setup made.
export const executable = required('QUORVELLO_TEST_EXE');
export const link = required('QUORVELLO_TEST_LINK');

export const golden = JSON.parse(readFileSync(new URL('../golden/server.json', import.meta.url), 'utf8'));

// How an agent starts the server: the app's executable with "cli mcp". Without `env` the SDK passes its default
// environment, which leaves out everything but a few variables.
export function serverParams(env = process.env) {
  return { command: executable, args: ['cli', 'mcp'], env, stderr: 'pipe' };
}

// A client connected to a new server process; `negotiated` is the protocol version the SDK settled on.
export async function connect(params = serverParams()) {
  const transport = new StdioClientTransport(params);
  const client = new Client({ name: 'quorvello-tests', version: '1.0.0' });
  const session = { client, transport, negotiated: undefined, stderr: '' };
  transport.setProtocolVersion = version => { session.negotiated = version; };
  transport.stderr.on('data', chunk => { session.stderr += chunk; });
  await client.connect(transport);
  return session;
}

// The reply object of a tool call, with whether the call counted as failed.
export async function call(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  if (result.content.length !== 1 || result.content[0].type !== 'text')
    throw new Error(`one text item expected: ${JSON.stringify(result)}`);
  return { reply: JSON.parse(result.content[0].text), isError: result.isError };
}

// `quorvello <words>` through the link, on the running app; its standard output.
export function quorvello(...words) {
  return execFileSync(link, words, { encoding: 'utf8' });
}

export function holds() {
  return JSON.parse(quorvello('status', '--json')).holds ?? [];
}

// Polls `condition` every 100 ms until it holds; false when it still does not after `seconds`.
export async function eventually(condition, seconds = 15) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    if (await condition()) return true;
    await new Promise(resolve => setTimeout(resolve, 100));
  }
  return false;
}
