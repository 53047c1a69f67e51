/*
 * Checks the two levels at which a tool call can fail. A missing, malformed or unknown tool name
 * gives a JSON-RPC error, while everything wrong after that comes back as a normal tool result
 * with isError set and an error record inside. The last test covers how such results are built:
 * the record appears as structuredContent and again as indented text, and other content items can
 * be put before it.
 */
#include "tunsel-cli/tools/call_tool.h"

#include <gtest/gtest.h>

#include "tunsel-cli/tools/tool_result.h"

namespace tunsel::cli {
namespace {

TEST(CallTool, OnlyANameProblemIsAJsonRpcError) {
  // Names are matched exactly, so a different case or a trailing space makes the tool unknown. The
  // message repeats the name as received, including that space.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "tools/call needs a tool name"},
      {"[]", "tools/call needs a tool name"},
      {R"({"arguments": {}})", "tools/call needs a tool name"},
      {R"({"name": 7})", "tools/call needs a tool name"},
      {R"({"name": "PDF_INFO"})", "unknown tool: PDF_INFO"},
      {R"({"name": "pdf_info "})", "unknown tool: pdf_info "},
  };
  for (const auto& [params, message] : cases) {
    auto result = call_tool(Json::parse(params));
    ASSERT_FALSE(result) << params;
    // -32602 is the JSON-RPC code for invalid params.
    EXPECT_EQ(result.error().code, -32602);
    EXPECT_EQ(result.error().message, message);
  }
}

TEST(CallTool, EveryListedToolAnswersAToolResult) {
  // The count is fixed on purpose: adding or removing a tool has to change this number too.
  ASSERT_EQ(tool_names().size(), 17u);
  for (const std::string_view name : tool_names()) {
    Json params = Json::object();
    params["name"] = std::string(name);
    // A string in place of the arguments object has to be refused by each tool, so no tool gets as
    // far as real work in this loop.
    params["arguments"] = "not an object";
    auto result = call_tool(params);
    ASSERT_TRUE(result) << name;
    EXPECT_TRUE((*result)["isError"].get<bool>()) << name;
    const Json& error = (*result)["structuredContent"]["error"];
    const std::string code = error["code"];
    // Either code is accepted, because a build may leave some tools out. The exact message is
    // checked just for those.
    EXPECT_TRUE(code == "unavailable" || code == "invalid-option") << name << ": " << code;
    if (code == "unavailable") {
      EXPECT_EQ(error["message"], std::string(name) + " is not available in this build");
    }
  }
}

// The refusals come from the shared readers of the tool tables, before any file is opened or any
// page is rendered.
TEST(CallTool, PathsWithANulAndUnboundedResolutionsAreRefusedBeforeAnyWork) {
  const std::string sample = std::string(TUNSEL_SOURCE_DIR) + "/samples/sample.pdf";
  struct Case {
    std::string name;
    Json arguments;
    std::string message;
  };
  // The explicit lengths 5 and 11 keep the NUL and the text behind it; without them the strings
  // would end at the NUL and be ordinary paths. The last row shows that the upper limit of 10000
  // is not the only bound: 5000 is below it, but 41339 x 58465 is about 2.4 thousand million
  // pixels, more than the 1073741824 allowed.
  const Case cases[] = {
      {"pdf_info",
       {{"path", sample + std::string("\0.txt", 5)}},
       "the argument `path` must be a file path"},
      {"render_preview",
       {{"path", sample}, {"out", std::string("/tmp/x\0.png", 11)}},
       "the argument `out` must be a file path"},
      {"ink_coverage",
       {{"path", sample}, {"dpi", 100000}},
       "the argument `dpi` must be a resolution above 0 and at most 10000"},
      {"ink_coverage",
       {{"path", sample}, {"dpi", 0}},
       "the argument `dpi` must be a resolution above 0 and at most 10000"},
      {"ink_coverage",
       {{"path", sample}, {"dpi", 5000}},
       "the argument `dpi` must be a resolution at which page 1 fits in 1073741824 pixels (it "
       "would be 41339 x 58465)"},
  };
  for (const Case& c : cases) {
    auto result = call_tool(Json{{"name", c.name}, {"arguments", c.arguments}});
    // A refused argument is still an answered call, so the outer result holds a value and the
    // error sits inside it.
    ASSERT_TRUE(result) << c.name;
    EXPECT_TRUE((*result)["isError"].get<bool>()) << c.name;
    const Json& error = (*result)["structuredContent"]["error"];
    EXPECT_EQ(error["code"], "invalid-option") << c.name;
    EXPECT_EQ(error["message"], c.message) << c.name;
  }
  // The bound leaves ordinary resolutions alone.
  auto counted = call_tool(Json{{"name", "ink_coverage"}, {"arguments", {{"path", sample}}}});
  ASSERT_TRUE(counted);
  EXPECT_FALSE((*counted)["isError"].get<bool>());
}

TEST(ToolResult, TextIsThePrettyRecordAndImagesGoFirst) {
  Json error = tool_error_result(CliError{"invalid-option", "the argument `path` is missing"});
  EXPECT_EQ(error["content"][0]["type"], "text");
  const std::string text = error["content"][0]["text"];
  EXPECT_EQ(text,
            "{\n  \"schema\": \"tunsel.error/1\",\n  \"tunsel_version\": \"0.1.0\",\n"
            "  \"error\": {\n    \"code\": \"invalid-option\",\n"
            "    \"message\": \"the argument `path` is missing\"\n  }\n}");
  // The text and the structured record must stay the same data, since a client may read either
  // one.
  EXPECT_EQ(Json::parse(text), error["structuredContent"]);
  EXPECT_TRUE(error["isError"].get<bool>());

  // A failure given as a bare string is wrapped in an error record with the code "failed". isError
  // comes from the second parameter alone, so it is false here even though the record describes an
  // error.
  Json failed = tool_result(std::unexpected(std::string("bad value")), false);
  EXPECT_EQ(failed["structuredContent"],
            Json::parse(R"({"error":{"code":"failed","message":"bad value"}})"));
  EXPECT_FALSE(failed["isError"].get<bool>());

  Json ok = tool_result(Json::parse(R"({"a": {}, "b": []})"), false);
  EXPECT_EQ(ok["content"][0]["text"], "{\n  \"a\": {},\n  \"b\": []\n}");
  // The image goes to the front of content only; structuredContent and the order of the top-level
  // keys do not change.
  prepend_content_item(ok, Json::parse(R"({"type": "image"})"));
  ASSERT_EQ(ok["content"].size(), 2u);
  EXPECT_EQ(ok["content"][0]["type"], "image");
  EXPECT_EQ(ok["content"][1]["type"], "text");
  std::vector<std::string> keys;
  for (const auto& [key, value] : ok.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"content", "structuredContent", "isError"}));
}

}  // namespace
}  // namespace tunsel::cli
