// Streamable HTTP on 127.0.0.1 in front of the stdio server, so that suites which speak only HTTP reach it: each
// session that an initialize request opens gets a server process of its own, and messages pass through unchanged.
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { randomUUID } from 'node:crypto';
import { once } from 'node:events';
import http from 'node:http';

async function readBody(request) {
  let text = '';
  for await (const chunk of request) text += chunk;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

const opensSession = body => [body].flat().some(message => message?.method === 'initialize');

async function openSession(params, sessions, port) {
  const server = new StdioClientTransport(params);
  const front = new StreamableHTTPServerTransport({
    sessionIdGenerator: randomUUID,
    onsessioninitialized: id => sessions.set(id, front),
    // A page in a browser must not reach it by another host name.
    enableDnsRebindingProtection: true,
    allowedHosts: [`127.0.0.1:${port}`, `localhost:${port}`],
  });
  front.onmessage = message => server.send(message);
  server.onmessage = message => front.send(message);
  front.onclose = () => {
    sessions.delete(front.sessionId);
    server.close();
  };
  await server.start();
  return front;
}

// Starts the bridge; gives its URL and a function that closes it with every session.
export async function startBridge(params) {
  const sessions = new Map();
  const listener = http.createServer(async (request, response) => {
    const id = request.headers['mcp-session-id'];
    const body = request.method === 'POST' ? await readBody(request) : undefined;
    let front = id ? sessions.get(id) : undefined;
    const opening = !front && !id && opensSession(body);
    if (opening)
      front = await openSession(params, sessions, listener.address().port);
    if (!front) {
      response.writeHead(id ? 404 : 400, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ jsonrpc: '2.0', id: null, error: { code: -32000, message: 'No such session' } }));
      return;
    }
    await front.handleRequest(request, response, body);
    if (opening && !sessions.has(front.sessionId))
      await front.close();
  });
  listener.listen(0, '127.0.0.1');
  await once(listener, 'listening');
  return {
    url: `http://127.0.0.1:${listener.address().port}/mcp`,
    async close() {
      await Promise.all([...sessions.values()].map(front => front.close()));
      listener.closeAllConnections();
      listener.close();
    },
  };
}
