// An agent session: starts the MCP server, asks it to keep the machine awake once for each arguments object given as
// a JSON list in the first argument (by default one call with only a reason), prints each tool result as one line
// and stays until it is killed.
import { call, connect } from './server.mjs';

const calls = process.argv[2] ? JSON.parse(process.argv[2]) : [{ reason: 't' }];
const { client } = await connect();
for (const args of calls)
  console.log(JSON.stringify(await call(client, 'quorvello_keep_awake', args)));
setInterval(() => {}, 60_000);
