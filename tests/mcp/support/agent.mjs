// An agent session: starts the MCP server, asks it to keep the machine awake, prints the tool's result as one line
// and stays until it is killed.
import { call, connect } from './server.mjs';

const { client } = await connect();
console.log(JSON.stringify(await call(client, 'quorvello_keep_awake', { reason: 't' })));
setInterval(() => {}, 60_000);
