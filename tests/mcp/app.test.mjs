// Tool calls that reach the running app.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { call, connect, eventually, holds, serverParams } from './support/server.mjs';

test('a hold without minutes or pid is bound to the agent that started the server', async () => {
  // The agent is a process of its own, so that it can be killed like a session that ends.
  const agent = spawn(process.execPath, [new URL('./support/agent.mjs', import.meta.url).pathname],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const [line] = await once(createInterface({ input: agent.stdout }), 'line');
    const { reply, isError } = JSON.parse(line);
    assert.equal(isError, false, line);
    assert.equal(reply.hold.pid, agent.pid);
    assert.ok(reply.hold.until, 'it ends after two hours at the latest');
    const held = holds().find(hold => hold.id === reply.hold.id);
    assert.equal(held?.pid, agent.pid, JSON.stringify(holds()));

    agent.kill('SIGKILL');
    await once(agent, 'exit');
    assert.ok(await eventually(() => !holds().some(hold => hold.id === reply.hold.id)),
              'the hold ends with the agent');
  } finally {
    agent.kill('SIGKILL');
  }
});

test('a command that fails comes back as a failed tool result with its text', async () => {
  const { client } = await connect();
  try {
    const mode = await call(client, 'quorvello_set_mode', { mode: 'sideways' });
    assert.deepEqual(mode, { isError: true, reply: { ok: false, error: 'mode must be off, when_busy (auto) or always' } });

    const settings = (await call(client, 'quorvello_settings')).reply.settings;
    let floor = settings.find(setting => setting.key === 'battery_floor').value;
    if (floor === 0) {
      const raised = await call(client, 'quorvello_set_setting', { key: 'battery_floor', value: 20 });
      assert.deepEqual([raised.isError, raised.reply.value], [false, 20]);
      floor = 20;
    }
    const lowered = await call(client, 'quorvello_set_setting', { key: 'battery_floor', value: floor - 1 });
    assert.deepEqual(lowered, {
      isError: true,
      reply: { ok: false, error: 'battery_floor needs to be lowered in Quorvello itself (it can only be raised from here)' },
    });
  } finally {
    await client.close();
  }
});

test("a server started with the SDK's default environment still reaches the app", async () => {
  const params = serverParams();
  delete params.env;
  const { client } = await connect(params);
  try {
    const { reply, isError } = await call(client, 'quorvello_status');
    assert.equal(isError, false, JSON.stringify(reply));
    assert.equal(reply.ok, true);
  } finally {
    await client.close();
  }
});
