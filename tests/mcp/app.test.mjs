// Tool calls that reach the running app.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { call, connect, eventually, holds, serverParams } from './support/server.mjs';

// The agent is a process of its own, so that it can be killed like a session that ends. It calls keep_awake once
// for each arguments object; the holds made are given with the agent.
async function agentHolding(calls) {
  const script = new URL('./support/agent.mjs', import.meta.url).pathname;
  const agent = spawn(process.execPath, [script, JSON.stringify(calls)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: agent.stdout })[Symbol.asyncIterator]();
  const made = [];
  for (const _ of calls) {
    const { value: line } = await lines.next();
    const { reply, isError } = JSON.parse(line);
    assert.equal(isError, false, line);
    made.push(reply.hold);
  }
  return { agent, made };
}

// Minutes that are no usable number count as none, as null does: the hold is still the session's own.
for (const calls of [[{ reason: 't' }], [{ reason: 't', minutes: -5 }, { reason: 't', minutes: 'abc' }]]) {
  const given = calls.map(args => ('minutes' in args ? `minutes ${JSON.stringify(args.minutes)}` : 'no minutes'));
  test(`holds asked with ${given.join(', ')} are bound to the agent that started the server`, async () => {
    const { agent, made } = await agentHolding(calls);
    try {
      for (const hold of made) {
        assert.equal(hold.pid, agent.pid);
        assert.ok(hold.until, 'it ends after two hours at the latest');
        const held = holds().find(each => each.id === hold.id);
        assert.equal(held?.pid, agent.pid, JSON.stringify(holds()));
      }

      agent.kill('SIGKILL');
      await once(agent, 'exit');
      const ids = made.map(hold => hold.id);
      assert.ok(await eventually(() => !holds().some(hold => ids.includes(hold.id))), 'the holds end with the agent');
    } finally {
      agent.kill('SIGKILL');
    }
  });
}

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
