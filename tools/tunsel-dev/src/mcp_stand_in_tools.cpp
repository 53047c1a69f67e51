/*
 * Provides a tool list and a function that runs one tool by name, for an MCP server to call. A
 * call ends in one of three ways: a result, which may itself be marked as an error; an
 * McpCallError when no tool can be chosen; or an exception from `fail`. The tools share no state
 * and build their results through `tool_result`, so successes and reported errors have the same
 * shape.
 */
#include "mcp_stand_in_tools.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/json/writer.h"
#include "platform/pdf/document.h"
#include "platform/pdf/warning_sink.h"
#include "tunsel-cli/report.h"

namespace tunsel::dev {
namespace {

using cli::mcp::Json;
using cli::mcp::McpCallError;

// Longest wait a client may ask for.
constexpr std::int64_t kMaxWaitMilliseconds = 60'000;

// Wraps the properties and the names of the required ones in a JSON schema of type object. The
// schema only tells the client what to send; the tools check their arguments again.
Json tool(std::string_view name, std::string_view description, Json properties, Json required) {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["required"] = std::move(required);
  Json out = Json::object();
  out["name"] = name;
  out["description"] = description;
  out["inputSchema"] = std::move(schema);
  return out;
}

Json tool_list() {
  Json path = Json::object();
  path["type"] = "string";
  Json milliseconds = Json::object();
  milliseconds["type"] = "integer";
  Json list = Json::array();
  list.push_back(tool("pdf_info", "Page count and MediaBox of every page of a PDF file.",
                      Json{{"path", path}}, Json::array({"path"})));
  list.push_back(tool("wait", "Holds the tool worker for `milliseconds` (at most 60000).",
                      Json{{"milliseconds", milliseconds}}, Json::array({"milliseconds"})));
  list.push_back(
      tool("fail", "Fails the way a crashing tool would.", Json::object(), Json::array()));
  return list;
}

// Gives the same value twice, as readable text and as structured content, so a client can use
// whichever it understands.
Json tool_result(const Json& value, bool is_error) {
  Json text = Json::object();
  text["type"] = "text";
  text["text"] = platform::json::write_pretty(value);
  Json out = Json::object();
  out["content"] = Json::array({std::move(text)});
  out["structuredContent"] = value;
  out["isError"] = is_error;
  return out;
}

// Uses the error record of the command line, so a failing tool and a failing command describe an
// error alike.
Json error_result(std::string code, std::string message) {
  return tool_result(cli::error_report(cli::CliError{std::move(code), std::move(message), {}}),
                     true);
}

Json pdf_info(const Json& arguments) {
  const auto path = arguments.find("path");
  if (path == arguments.end() || !path->is_string())
    return error_result("invalid-option", "the argument `path` must be a string");
  const std::string& file = path->get_ref<const std::string&>();
  // Declared before the scope that uses it, and so destroyed after it. The collected warnings are
  // not part of the report.
  platform::pdf::CollectingWarningSink sink;
  platform::pdf::ScopedWarningSink scope(sink);
  auto doc = platform::pdf::Document::open_file(file);
  if (!doc) return error_result("invalid-pdf", file + ": cannot load the PDF file");
  Json pages = Json::array();
  for (std::size_t i = 0; i < doc->page_count(); ++i) {
    auto page = doc->page(i);
    // Stays null when the page cannot be read or has no MediaBox. An entry is added either way, so
    // entry i belongs to page i, counted from 0, and the list is as long as `page_count`.
    Json box = nullptr;
    if (page && page->media_box) {
      box = Json::array();
      for (double v : *page->media_box)
        box.push_back(platform::json::single_for_file(static_cast<float>(v)));
    }
    pages.push_back(std::move(box));
  }
  Json report = Json::object();
  report["path"] = file;
  report["page_count"] = doc->page_count();
  report["media_boxes"] = std::move(pages);
  return tool_result(report, false);
}

Json wait(const Json& arguments) {
  const auto milliseconds = arguments.find("milliseconds");
  if (milliseconds == arguments.end() || !milliseconds->is_number_integer())
    return error_result("invalid-option", "the argument `milliseconds` must be an integer");
  // Values out of range are pulled in, not refused: -5 waits 0 ms and 90000 waits 60000 ms. The
  // report gives the time after this step.
  const auto ms =
      std::clamp<std::int64_t>(milliseconds->get<std::int64_t>(), 0, kMaxWaitMilliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  Json report = Json::object();
  report["waited_ms"] = ms;
  return tool_result(report, false);
}

// Chooses the tool by name. A missing name or unknown tool is an error of the call itself, while
// bad arguments come back from the tool as a result marked as an error.
std::expected<Json, McpCallError> call_tool(const Json& params) {
  // The order matters: the key must be known to exist before it is read from a const object with
  // [].
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string())
    return std::unexpected(McpCallError{-32602, "the tool name is missing"});
  const std::string& name = params["name"].get_ref<const std::string&>();
  const auto found = params.find("arguments");
  // Missing arguments, or ones that are not an object, become an empty object. The tools can then
  // search it without a check and report the argument they lack.
  const Json arguments =
      found != params.end() && found->is_object() ? *found : Json(Json::object());
  if (name == "pdf_info") return pdf_info(arguments);
  if (name == "wait") return wait(arguments);
  // Thrown and not returned, so that the caller's handling of exceptions is put to use.
  if (name == "fail") throw std::runtime_error("the stand-in tool failed on purpose");
  return std::unexpected(McpCallError{-32602, "unknown tool: " + name});
}

}  // namespace

cli::mcp::McpToolProvider mcp_stand_in_tools() { return {tool_list, call_tool}; }

}  // namespace tunsel::dev
