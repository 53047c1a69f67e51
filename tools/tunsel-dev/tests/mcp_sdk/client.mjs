// Connects to a running Tunsel MCP server with the official TypeScript SDK, lists the tools,
// makes the given tool calls in turn and prints what it saw as one JSON line.
//   node client.mjs URL AUTHORIZATION CALLS
// CALLS is a JSON array of {"name": ..., "arguments": {...}}; each call is printed as
// {"isError", "structuredContent"}, or {"error": text} when the SDK threw (a JSON-RPC error).
// With a wrong AUTHORIZATION, connect is expected to fail; the error text is printed.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, authorization, calls] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: authorization } },
});
const client = new Client({ name: "tunsel-sdk-test", version: "0.0.0" });
const out = {};
try {
  await client.connect(transport);
} catch (error) {
  out.connect_error = String(error && error.message ? error.message : error);
  out.connect_status = error && error.code;
  console.log(JSON.stringify(out));
  process.exit(0);
}
out.server = client.getServerVersion();
out.protocol = transport.protocolVersion;
out.instructions_length = (client.getInstructions() || "").length;
out.tools = (await client.listTools()).tools;
out.calls = [];
for (const call of JSON.parse(calls || "[]")) {
  try {
    // Long renders: the SDK's default of 60 s per request is kept out of the way.
    const result = await client.callTool(call, undefined, { timeout: 600000 });
    out.calls.push({ isError: result.isError, structuredContent: result.structuredContent });
  } catch (error) {
    out.calls.push({ error: String(error.message) });
  }
}
await client.close();
console.log(JSON.stringify(out));
