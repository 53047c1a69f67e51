// Connects to a running Tunsel MCP server with the official TypeScript SDK and prints what it
// saw as one JSON line.
//   node client.mjs URL AUTHORIZATION PDF
// With a wrong AUTHORIZATION, connect is expected to fail; the error text is printed.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, authorization, pdf] = process.argv.slice(2);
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
out.tools = (await client.listTools()).tools.map((tool) => tool.name);
const info = await client.callTool({ name: "pdf_info", arguments: { path: pdf } });
out.pdf_info = info.structuredContent;
out.pdf_info_is_error = info.isError;
const missing = await client.callTool({ name: "pdf_info", arguments: { path: pdf + ".none" } });
out.missing_is_error = missing.isError;
try {
  await client.callTool({ name: "no_such_tool", arguments: {} });
} catch (error) {
  out.unknown_tool_error = String(error.message);
}
await client.close();
console.log(JSON.stringify(out));
