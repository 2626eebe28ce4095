// The server through the SDK's own client, as an agent starts it.
import { McpError } from '@modelcontextprotocol/sdk/types.js';
import Ajv from 'ajv';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { call, connect, golden, quorvello, serverParams } from './support/server.mjs';

test('the handshake settles on a version the SDK accepts and names the server', async () => {
  const { client, transport, ...session } = await connect();
  try {
    assert.equal(session.negotiated, '2025-06-18', 'the SDK asks for a newer version, which the server does not know');
    assert.deepEqual(client.getServerVersion(), golden.serverInfo);
    assert.deepEqual(client.getServerCapabilities(), golden.capabilities);
    assert.equal(client.getInstructions(), golden.instructions);
    assert.deepEqual(await client.ping(), {});
  } finally {
    await client.close();
  }
});

test('the tool list is the sixteen tools in order, each schema compiling', async () => {
  const { client } = await connect();
  try {
    const { tools } = await client.listTools();
    assert.deepEqual(tools, golden.tools);
    const keys = tools.find(tool => tool.name === 'quorvello_set_setting').inputSchema.properties.key.enum;
    assert.equal(keys.length, 27);
    const ajv = new Ajv({ strict: true });
    for (const tool of tools) {
      const valid = ajv.compile(tool.inputSchema);
      assert.equal(valid({}), tool.inputSchema.required.length === 0, tool.name);
    }
  } finally {
    await client.close();
  }
});

test('the setup prompt needs no app and is the one the command line prints', async () => {
  const home = mkdtempSync(join(tmpdir(), 'quorvello-mcp-'));
  const alone = { HOME: home, PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'no-bus')}` };
  const { client } = await connect(serverParams(alone));
  try {
    const { reply, isError } = await call(client, 'quorvello_setup_prompt');
    assert.equal(isError, false);
    assert.equal(reply.ok, true);
    assert.equal(Buffer.byteLength(reply.prompt), 1212);
    assert.equal(reply.prompt + '\n', quorvello('prompt'));
  } finally {
    await client.close();
  }
});

test('an unknown tool is a protocol error', async () => {
  const { client } = await connect();
  try {
    await assert.rejects(client.callTool({ name: 'quorvello_nothing' }), error => {
      assert.ok(error instanceof McpError);
      assert.equal(error.code, -32602);
      assert.match(error.message, /Unknown tool quorvello_nothing/);
      return true;
    });
  } finally {
    await client.close();
  }
});

test('closing the transport ends the server with 0 and nothing on standard error', async () => {
  const session = await connect();
  // The transport keeps its process to itself; its exit status is read from there.
  const server = session.transport._process;
  const exited = once(server, 'exit');
  await session.transport.close();
  const [code, signal] = await exited;
  assert.equal(signal, null, 'the server ended by itself, not by the SIGTERM that follows 2 s later');
  assert.equal(code, 0);
  assert.equal(session.stderr, '');
});
