/*
 * Checks that an error report starts with the schema and version, that the hint key is missing
 * when there is no hint, and that a report head becomes indented file text.
 */
#include "tunsel-cli/report.h"

#include <gtest/gtest.h>

#include "platform/json/writer.h"

namespace tunsel::cli {
namespace {

TEST(ErrorReport, HeadFirstAndHintOnlyWhenPresent) {
  const Json without = error_report({"file-not-found", "a.pdf: no such file", std::nullopt});
  EXPECT_EQ(platform::json::write_compact(without),
            R"({"schema":"tunsel.error/1","tunsel_version":"0.1.0",)"
            R"("error":{"code":"file-not-found","message":"a.pdf: no such file"}})");
  const Json with = error_report({"invalid-option", "bad", std::string("use --page")});
  EXPECT_EQ(with["error"]["hint"], "use --page");
  // The head alone is a complete object, and the file text ends in a line feed.
  EXPECT_EQ(report_file_text(serialize_report_head(ReportHead::of("tunsel.info/1"))),
            "{\n  \"schema\": \"tunsel.info/1\",\n  \"tunsel_version\": \"0.1.0\"\n}\n");
}

}  // namespace
}  // namespace tunsel::cli
