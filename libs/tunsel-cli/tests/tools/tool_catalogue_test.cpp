#include "tunsel-cli/tools/tool_catalogue.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/writer.h"

namespace tunsel::cli {
namespace {

using platform::json::Json;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The golden list is written by hand from the catalogue's tables, one property a line. Read
// back into an insertion-ordered tree and written pretty, it compares key order, texts and
// number forms (an integer 0 against 0.0) with what clients receive.
TEST(ToolCatalogueTest, ListEqualsTheHandWrittenCatalogue) {
  const std::string golden_text = read_text(TUNSEL_FIXTURES_DIR "/tools/tool_list.json");
  ASSERT_FALSE(golden_text.empty());
  const Json golden = Json::parse(golden_text);
  ASSERT_EQ(golden["tools"].size(), 17u);

  const std::string expected = platform::json::write_pretty(golden);
  const std::string built = platform::json::write_pretty(build_tool_list());
  EXPECT_EQ(built, expected);
  // Built anew for every request, with the same bytes.
  EXPECT_EQ(platform::json::write_pretty(build_tool_list()), built);

  // The forms the comparison above must not lose: integers in schemas, whole dpi defaults.
  EXPECT_NE(built.find("\"exclusiveMinimum\": 0,"), std::string::npos);
  EXPECT_NE(built.find("Default: 96.\""), std::string::npos);
  EXPECT_EQ(built.find("additionalProperties"), std::string::npos);
}

}  // namespace
}  // namespace tunsel::cli
