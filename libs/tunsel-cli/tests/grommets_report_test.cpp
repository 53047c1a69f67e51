// JSON form of the grommets report and of the grommet inspection: key order, pairs against
// size objects, nulls, and the warnings turned to kebab-case without repeats.
#include "tunsel-cli/reports/grommets_report.h"

#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "tunsel-cli/reports/grommet_inspect_report.h"

namespace tunsel::cli {
namespace {

using platform::json::write_compact;

// Fills a report by hand and compares the whole compact text, so a renamed key, a moved key or a
// changed default fails here. Fields left unset show their defaults: out is null and written is
// false. The report's own keys are snake_case, while the nested request keeps its camelCase names.
TEST(GrommetsReport, DryRunReport) {
  GrommetsReport report;
  report.file = "in.pdf";
  report.dry_run = true;
  grommet::GrommetRequest request;
  request.edges = {grommet::Edge::Top};
  request.spacing_mm = 100;
  request.inset_mm = 10;
  report.request = serialize_grommet_request_value(request);
  report.pdf_version = "1.7";
  report.page_count = 2;
  report.mark_color = "cmyk";
  // The two std::nullopt members come out as null for order_size_mm and margin_mm instead of being
  // left out.
  report.size_match = {"no-order-size", 1, 0, false, {300, 200}, std::nullopt, std::nullopt};
  // Page numbers count from 1 here. Each mark is written as an [x,y] pair, and so are the sizes in
  // size_match.
  report.pages = {{1, 2, {{10, 10}, {290.5, 10}}, false}};
  report.total_count = 2;
  report.findings = {{"file-size-used", "info", "No order size was given."}};
  // output_length has no field set in this test: the serializer adds the two lengths, 1000 + 234 =
  // 1234.
  report.base_length = 1000;
  report.tail_length = 234;
  EXPECT_EQ(write_compact(serialize_grommets_report(report)),
            R"({"schema":"tunsel.grommets/1","tunsel_version":"0.1.0","file":"in.pdf",)"
            R"("out":null,"dry_run":true,"written":false,"request":{"edges":["top"],)"
            R"("spacingMm":100.0,"startMm":0.0,"endMm":0.0,"insetMm":10.0,"scale":1.0,)"
            R"("quarterTurns":0,"pages":"all","frame":"file","orderSizeMm":null,)"
            R"("markDiameterMm":6.0},"pdf_version":"1.7","page_count":2,"mark_color":"cmyk",)"
            R"("size_match":{"state":"no-order-size","scale":1.0,"quarter_turns":0,)"
            R"("turn_ambiguous":false,"file_size_mm":[300.0,200.0],"order_size_mm":null,)"
            R"("margin_mm":null},"replaced_earlier_marks":false,"pages":[{"page":1,"count":2,)"
            R"("marks_mm":[[10.0,10.0],[290.5,10.0]],"mirrored":false}],"total_count":2,)"
            R"("warnings":[],"findings":[{"code":"file-size-used","severity":"info",)"
            R"("message":"No order size was given."}],"base_length":1000,"tail_length":234,)"
            R"("output_length":1234})");
}

// Two warnings are equal only when both code and values match, so the second "1-3" is dropped but
// "2" stays. Six issues become four warnings, in the order of their first appearance.
TEST(GrommetsReport, WarningsKeepTheFirstOfEqualOnes) {
  using grommet::Issue;
  // In the nested call spacingMm is added before edges, yet edges is written first, so the order
  // of the values does not follow the calls. The integer 4 and the real 4.0 count as equal; the
  // first one wins and is written as 4, not 4.0.
  const Issue issues[] = {
      Issue::with_list(Issue("noTrimBoxMedia"), "pages", "1-3"),
      Issue::with_list(Issue("noTrimBoxMedia"), "pages", "1-3"),
      Issue::with_list(Issue("noTrimBoxMedia"), "pages", "2"),
      Issue::with_real(Issue::with_list(Issue("pitchAboveSpacing"), "spacingMm", "x"), "edges", 1),
      Issue::with_number(Issue("tooClose"), "count", 4),
      Issue::with_real(Issue("tooClose"), "count", 4.0),
  };
  std::string text;
  for (const auto& w : report_warnings(issues)) text += write_compact(serialize_grommet_warning(w));
  EXPECT_EQ(text, R"({"code":"no-trim-box-media","values":{"pages":"1-3"}})"
                  R"({"code":"no-trim-box-media","values":{"pages":"2"}})"
                  R"({"code":"pitch-above-spacing","values":{"edges":1.0,"spacingMm":"x"}})"
                  R"({"code":"too-close","values":{"count":4}})");
}

// The inspection uses camelCase keys and writes sizes as width and height objects, unlike the
// pairs of the grommets report.
TEST(GrommetInspectReport, KeysAndNulls) {
  grommet::InspectReport report;
  report.file_length = 500;
  report.base_length = 400;
  report.pdf_version = "1.7";
  report.page_count = 1;
  // The page index counts from 0 here.
  report.pages = {{0, grommet::BoxKind::Trim, 90, 1, {210, 297}}};
  report.size_match.state = grommet::SizeState::TrimMargin;
  report.size_match.margin_mm = 3;
  report.size_match.expected_index = 0;
  report.size_match.file_size_mm = {216, 303};
  report.size_match.order_size_mm = grommet::SizeMm{210, 297};
  // The number 400 and the text "400" are separate: the first becomes earlierMarks.base, the
  // second stays a string in settings. The settings are written with a before base, the reverse of
  // how they are given.
  report.earlier_marks = grommet::EarlierMarks{400, {{"base", "400"}, {"a", "b"}}};
  report.stats = {3, 4096};
  EXPECT_EQ(write_compact(serialize_grommet_inspect_report(report)),
            R"({"fileLength":500,"baseLength":400,"pdfVersion":"1.7","xrefKind":"table",)"
            R"("pageCount":1,"pages":[{"index":0,"boxKind":"trim","rotate":90,"userUnit":1.0,)"
            R"("frameMm":{"width":210.0,"height":297.0}}],"sizeMatch":{"state":"trimMargin",)"
            R"("scale":1.0,"quarterTurns":0,"turnAmbiguous":false,"marginMm":3.0,)"
            R"("expectedIndex":0,"fileSizeMm":{"width":216.0,"height":303.0},)"
            R"("orderSizeMm":{"width":210.0,"height":297.0}},"markColor":"cmyk",)"
            R"("signature":"none","earlierMarks":{"base":400,"settings":{"a":"b","base":"400"}},)"
            R"("warnings":[],"stats":{"reads":3,"bytesRead":4096}})");
}

}  // namespace
}  // namespace tunsel::cli
