/*
 * Checks the advertised tool list against a text file of expectations, by building a second list
 * from that file and comparing both as pretty-printed JSON. Each line starts with its kind: a tool
 * line opens a new tool, and the description and property lines after it fill in the latest one.
 * Line order therefore matters, and a shared text has to stand before the first property that
 * refers to it. Properties keep the order of their lines.
 */
#include "tunsel-cli/tools/tool_catalogue.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/writer.h"

namespace tunsel::cli {
namespace {

using platform::json::Json;

// The fields of one line, split at " | ": at most `count`, the last keeping the rest.
std::vector<std::string> fields(const std::string& line, std::size_t count) {
  // With a count of 2, "a | b | c" gives "a" and "b | c", so a text in the last field may contain
  // the separator itself. A line with fewer separators gives fewer parts.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < count) {
    const std::size_t bar = line.find(" | ", start);
    if (bar == std::string::npos) break;
    parts.push_back(line.substr(start, bar - start));
    start = bar + 3;
  }
  parts.push_back(line.substr(start));
  return parts;
}

// Texts in the file carry JSON escapes; put between quotes they parse as a string literal, so a
// bare quote inside one would break the parse.
Json text_of(const std::string& escaped) { return Json::parse("\"" + escaped + "\""); }

// The row holds kind, name, type, keywords and text, in that order.
Json property_of(const std::vector<std::string>& row,
                 const std::map<std::string, std::string>& shared) {
  const std::string& name = row[1];
  const std::string& keywords = row[3];
  const std::string& text = row[4];
  Json property = Json::object();
  property["type"] = row[2];
  // The keywords are the inside of a JSON object without its braces, or "-" for none.
  const Json members = keywords == "-" ? Json::object() : Json::parse("{" + keywords + "}");
  const bool has_text = text != "(none)";
  // A name without an earlier shared line makes at() throw.
  const Json description = text == "(shared)" ? text_of(shared.at(name)) : text_of(text);
  // An object with inner properties shows its text before them.
  const bool text_first = members.contains("properties");
  if (has_text && text_first) property["description"] = description;
  for (const auto& [key, value] : members.items()) property[key] = value;
  if (has_text && !text_first) property["description"] = description;
  return property;
}

// The catalogue built from the expectation file, in the shape every tool object has.
Json expected_catalogue() {
  std::ifstream in(TUNSEL_FIXTURES_DIR "/tools/tool_catalogue.txt");
  // A missing file leaves the list empty, which the test's count of tools then catches.
  EXPECT_TRUE(in.good());
  std::map<std::string, std::string> shared;
  Json tools = Json::array();
  Json* tool = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with("#")) continue;
    const std::string kind = line.substr(0, line.find(" | "));
    if (kind == "shared") {
      const auto row = fields(line, 4);
      shared[row[1]] = row[3];
    } else if (kind == "tool") {
      const auto row = fields(line, 5);
      Json object = Json::object();
      object["name"] = row[1];
      object["title"] = text_of(row[2]);
      // Holds the key's place ahead of the schema; the description line later replaces the value.
      object["description"] = "";
      Json schema = Json::object();
      schema["type"] = "object";
      schema["properties"] = Json::object();
      Json required = Json::array();
      // For "path, out" the first round takes 4 characters and moves to 6; the second finds no
      // comma, takes the rest and ends the loop.
      for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t comma = row[4].find(", ", at);
        required.push_back(row[4].substr(at, comma - at));
        at = comma == std::string::npos ? comma : comma + 2;
      }
      schema["required"] = std::move(required);
      object["inputSchema"] = std::move(schema);
      Json annotations = Json::object();
      annotations["readOnlyHint"] = row[3] == "true";
      annotations["destructiveHint"] = false;
      annotations["idempotentHint"] = true;
      annotations["openWorldHint"] = false;
      object["annotations"] = std::move(annotations);
      tools.push_back(std::move(object));
      // Taken again after each push, since a growing array may move its elements.
      tool = &tools.back();
    } else if (kind == "description") {
      (*tool)["description"] = text_of(fields(line, 2)[1]);
    } else if (kind == "property") {
      const auto row = fields(line, 5);
      (*tool)["inputSchema"]["properties"][row[1]] = property_of(row, shared);
    } else {
      ADD_FAILURE() << "unknown line: " << line;
    }
  }
  Json list = Json::object();
  list["tools"] = std::move(tools);
  return list;
}

// Written pretty, the comparison covers key order, texts and number forms (an integer 0
// against 0.0) as clients receive them.
TEST(ToolCatalogueTest, ListIsTheExpectedCatalogue) {
  const Json expected = expected_catalogue();
  ASSERT_EQ(expected["tools"].size(), 17u);
  const std::string built = platform::json::write_pretty(build_tool_list());
  EXPECT_EQ(built, platform::json::write_pretty(expected));
  // Built anew for every request, with the same bytes.
  EXPECT_EQ(platform::json::write_pretty(build_tool_list()), built);
  // Equality alone would let the keyword through if the expectation file had it too.
  EXPECT_EQ(built.find("additionalProperties"), std::string::npos);
}

}  // namespace
}  // namespace tunsel::cli
