/*
 * Feeds request bodies and parsed messages straight to the MCP message layer and compares the
 * replies, with no socket involved. decide_mcp_body turns a body into either a finished HTTP
 * response or a tool_call message still to be run; handle_mcp_message then turns such a message
 * into its JSON-RPC answer. The first three tests use a stub provider that echoes its params, so
 * the expected text is known in full. The last takes the default provider of McpServerOptions to
 * check the real tool list and dispatch.
 */
#include "mcp/mcp_messages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "tunsel-cli/mcp/mcp_server.h"
#include "tunsel-cli/tools/tool_catalogue.h"

namespace tunsel::cli::mcp {
namespace {

// The call receives the message's whole params object, not just the arguments in it, so
// {"name":"echo"} comes back as {"echoed":{"name":"echo"}}. A message without params reaches it as
// null and takes the error path.
McpToolProvider echo_tools() {
  return {[] {
            return Json::array({Json{{"name", "echo"}}});
          },
          [](const Json& params) -> std::expected<Json, McpCallError> {
            if (params.is_null()) return std::unexpected(McpCallError{-32602, "no params"});
            return Json{{"echoed", params}};
          }};
}

TEST(McpMessagesTest, BodiesGetTheirStatusAndAnswer) {
  const std::string invalid_json =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Invalid JSON."}})";
  const std::string invalid_message =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid MCP message."}})";
  // One body and the reply it must get. The "tool" row has no finished response to compare, so its
  // status 0 is never read.
  struct Case {
    const char* name;
    std::string body;
    unsigned status;
    std::string answer;  // "tool": handed to the tool-call path
  };
  // The brackets balance, so this is well-formed JSON and only its depth of 200 can get it
  // refused.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // Rows go from text that does not parse (-32700), through JSON that is no valid message
  // (-32600), to accepted messages. Those get 202 and an empty body when nothing is to be
  // answered, else 200, even for an unknown method, whose failure is told in the JSON-RPC error.
  // An id comes back with its JSON type kept: "7" stays a string and 7.5 a fraction. An id of null
  // still makes a request that is answered, while a missing id makes a notification.
  const std::vector<Case> cases = {
      {"not JSON", "nope", 400, invalid_json},
      {"empty", "", 400, invalid_json},
      {"text after the value", R"({"jsonrpc":"2.0","method":"ping","id":1} x)", 400, invalid_json},
      {"nested too deep", deep, 400, invalid_json},
      {"bad UTF-8", "{\"jsonrpc\":\"2.0\",\"method\":\"\xff\",\"id\":1}", 400, invalid_json},
      {"number out of range", R"({"jsonrpc":"2.0","method":"ping","id":1e999})", 400, invalid_json},
      {"batch", R"([{"jsonrpc":"2.0","method":"ping","id":1}])", 400, invalid_message},
      {"no jsonrpc", R"({"method":"ping","id":1})", 400, invalid_message},
      {"jsonrpc 1.0", R"({"jsonrpc":"1.0","method":"ping","id":1})", 400, invalid_message},
      {"id true", R"({"jsonrpc":"2.0","method":"ping","id":true})", 400, invalid_message},
      {"id object", R"({"jsonrpc":"2.0","method":"ping","id":{}})", 400, invalid_message},
      {"params array", R"({"jsonrpc":"2.0","method":"ping","id":1,"params":[]})", 400,
       invalid_message},
      {"params null", R"({"jsonrpc":"2.0","method":"ping","id":1,"params":null})", 400,
       invalid_message},
      {"method a number", R"({"jsonrpc":"2.0","method":5,"id":1})", 400, invalid_message},
      {"response with both", R"({"jsonrpc":"2.0","id":1,"result":{},"error":{}})", 400,
       invalid_message},
      {"response with neither", R"({"jsonrpc":"2.0","id":1})", 400, invalid_message},
      {"client response", R"({"jsonrpc":"2.0","id":1,"result":{}})", 202, ""},
      {"client error response", R"({"jsonrpc":"2.0","id":"a","error":{"code":1}})", 202, ""},
      {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, ""},
      {"tools/call notification", R"({"jsonrpc":"2.0","method":"tools/call","params":{}})", 202,
       ""},
      {"ping id null", R"({"jsonrpc":"2.0","method":"ping","id":null})", 200,
       R"({"jsonrpc":"2.0","id":null,"result":{}})"},
      {"ping id string", R"( {"jsonrpc":"2.0","method":"ping","id":"7"} )", 200,
       R"({"jsonrpc":"2.0","id":"7","result":{}})"},
      {"ping id fraction", R"({"jsonrpc":"2.0","method":"ping","id":7.5})", 200,
       R"({"jsonrpc":"2.0","id":7.5,"result":{}})"},
      {"ping id negative", R"({"jsonrpc":"2.0","method":"ping","id":-3,"result":1})", 200,
       R"({"jsonrpc":"2.0","id":-3,"result":{}})"},
      {"unknown method", R"({"jsonrpc":"2.0","id":7,"method":"nope"})", 200,
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"method not found: nope"}})"},
      {"tools/list ignores params",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"x"}})", 200,
       R"({"jsonrpc":"2.0","id":1,"result":{"tools":[{"name":"echo"}]}})"},
      {"tools/call", R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo"}})",
       0, "tool"},
  };
  const McpToolProvider tools = echo_tools();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    McpBodyDecision decision = decide_mcp_body(c.body, tools);
    // A tools/call with an id is not run by decide_mcp_body, which only hands the message back, so
    // the test runs it here. The same method without an id takes the branch below: 202 and no
    // tool_call.
    if (c.answer == "tool") {
      ASSERT_TRUE(decision.tool_call);
      EXPECT_EQ(platform::json::write_compact(*handle_mcp_message(*decision.tool_call, tools)),
                R"({"jsonrpc":"2.0","id":2,"result":{"echoed":{"name":"echo"}}})");
      continue;
    }
    EXPECT_FALSE(decision.tool_call);
    EXPECT_EQ(decision.response.result_int(), c.status);
    EXPECT_EQ(decision.response.body(), c.answer);
  }
}

TEST(McpMessagesTest, InitializeNegotiatesTheVersion) {
  const McpToolProvider tools = echo_tools();
  // The params text is spliced in right after the method's value, so it must bring its own leading
  // comma; an empty string leaves the field out altogether.
  const auto version_for = [&](std::string params) {
    auto decision =
        decide_mcp_body(R"({"jsonrpc":"2.0","id":1,"method":"initialize")" + params + "}", tools);
    const Json answer = Json::parse(decision.response.body());
    return answer["result"]["protocolVersion"].get<std::string>();
  };
  // A supported version is answered with itself. Anything else gets 2025-06-18: the newer
  // 2025-11-25, a number in place of a string, or no params at all. None of these is refused.
  EXPECT_EQ(version_for(R"(,"params":{"protocolVersion":"2025-11-25"})"), "2025-06-18");
  EXPECT_EQ(version_for(R"(,"params":{"protocolVersion":"2024-11-05"})"), "2024-11-05");
  EXPECT_EQ(version_for(R"(,"params":{"protocolVersion":"2025-03-26"})"), "2025-03-26");
  EXPECT_EQ(version_for(R"(,"params":{"protocolVersion":20241105})"), "2025-06-18");
  EXPECT_EQ(version_for(""), "2025-06-18");

  auto decision = decide_mcp_body(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", tools);
  // Only the head is compared, because the long instructions text follows in the same JSON string;
  // the literal stops just after that string's opening quote.
  const std::string expected_head =
      R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},)"
      R"("serverInfo":{"name":"tunsel","title":"Tunsel","version":"0.1.0"},"instructions":")";
  EXPECT_EQ(decision.response.body().substr(0, expected_head.size()), expected_head);
  // Length, start and end pin the instructions without repeating them here. An edit that changes
  // their length has to change this number too.
  EXPECT_EQ(kMcpInstructions.size(), 711u);
  EXPECT_TRUE(kMcpInstructions.starts_with("Tunsel checks PDF files for print."));
  EXPECT_TRUE(kMcpInstructions.ends_with("findings and errors have stable `code` fields."));
}

TEST(McpMessagesTest, ToolCallErrorsAreJsonRpcErrors) {
  const McpToolProvider tools = echo_tools();
  // Has an id but no params, so the stub returns its McpCallError, whose code and message must
  // become the error object under the same id "x".
  const Json message = Json::parse(R"({"jsonrpc":"2.0","id":"x","method":"tools/call"})");
  EXPECT_EQ(platform::json::write_compact(*handle_mcp_message(message, tools)),
            R"({"jsonrpc":"2.0","id":"x","error":{"code":-32602,"message":"no params"}})");
  // Without an id there is nothing to answer, so the result is empty. Callers must test it before
  // dereferencing unless they know that the message has an id.
  EXPECT_FALSE(handle_mcp_message(Json::parse(R"({"jsonrpc":"2.0","method":"ping"})"), tools));
}

// The server's default tools are the catalogue and the dispatch: "tools/list" answers the
// catalogue's list as it stands (not nested once more), and a call reaches the tool's arm.
TEST(McpMessagesTest, DefaultToolsAreTheCatalogueAndTheDispatch) {
  const McpToolProvider tools = McpServerOptions{}.tools;
  auto listed = decide_mcp_body(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", tools);
  EXPECT_EQ(Json::parse(listed.response.body())["result"], build_tool_list());

  // The tool exists but lacks its argument. That failure is reported inside a normal result with
  // isError set, not as a JSON-RPC error.
  const Json call =
      Json::parse(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"pdf_info"}})");
  const Json answer = *handle_mcp_message(call, tools);
  EXPECT_EQ(answer["result"]["isError"], true);
  EXPECT_EQ(answer["result"]["structuredContent"]["error"]["message"],
            "the argument `path` is missing");
  // Tool names are matched by case, so PDF_INFO is unknown although pdf_info exists. An unknown
  // name is a JSON-RPC error and gives no result.
  const Json unknown =
      Json::parse(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"PDF_INFO"}})");
  EXPECT_EQ(
      platform::json::write_compact(*handle_mcp_message(unknown, tools)),
      R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"unknown tool: PDF_INFO"}})");
}

}  // namespace
}  // namespace tunsel::cli::mcp
