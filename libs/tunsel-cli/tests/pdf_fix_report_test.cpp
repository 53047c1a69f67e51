// JSON form of the PDF-fix report: key order, the keys left out, and a dry run.
#include "tunsel-cli/reports/pdf_fix_report.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/json/writer.h"

namespace tunsel::cli {
namespace {

// Both size members are set, so width_px and height_px appear in the page entry. The dry-run test
// leaves them empty and they vanish.
TEST(PdfFixReport, FlattenRunWithRasterSizes) {
  PdfFixReport report{ReportHead::of("tunsel.flatten-pdf/1"), "in.pdf", "out.pdf", true, {}};
  report.summary.changed = true;
  report.summary.page_count = 5;
  report.summary.pages = {pdf::PageChange{3, 0, 0, 2, 2480, 3508}};
  // A finding for the whole document carries page 0 and is written as the number 0, not as null.
  report.summary.findings = {pdf::Finding{"page-rasterized", "info", 3, "Page 3 was rasterized."},
                             pdf::Finding{"fonts-substituted", "warning", 0, "Whole document."}};
  // Only dpi is set here and only min_width_pt in the other test. Each report then ends with the
  // one key that was set, and the unset one is left out rather than written as null.
  report.summary.dpi = 300.0;
  EXPECT_EQ(platform::json::write_compact(serialize_pdf_fix_report(report)),
            R"({"schema":"tunsel.flatten-pdf/1","tunsel_version":"0.1.0","file":"in.pdf",)"
            R"("out":"out.pdf","written":true,"dry_run":false,"changed":true,"page_count":5,)"
            R"("pages":[{"page":3,"glyphs_outlined":0,"strokes_widened":0,)"
            R"("annotations_flattened":2,"width_px":2480,"height_px":3508}],)"
            R"("findings":[{"code":"page-rasterized","severity":"info","page":3,)"
            R"("message":"Page 3 was rasterized."},{"code":"fonts-substituted",)"
            R"("severity":"warning","page":0,"message":"Whole document."}],"dpi":300.0})");
}

TEST(PdfFixReport, DryRunOfTheLineWidthFix) {
  // A missing output path keeps its key and reads "out":null, unlike the optional page sizes,
  // whose keys disappear.
  PdfFixReport report{
      ReportHead::of("tunsel.fix-line-widths/1"), "in.pdf", std::nullopt, false, {}};
  report.summary.dry_run = true;
  report.summary.page_count = 2;
  // The first entry empties both sizes explicitly; the second gives just the page number. Its
  // counts still appear as 0 and its sizes are dropped.
  report.summary.pages = {pdf::PageChange{1, 0, 7, 0, {}, {}}, pdf::PageChange{2}};
  report.summary.min_width_pt = 0.25;
  EXPECT_EQ(platform::json::write_compact(serialize_pdf_fix_report(report)),
            R"({"schema":"tunsel.fix-line-widths/1","tunsel_version":"0.1.0","file":"in.pdf",)"
            R"("out":null,"written":false,"dry_run":true,"changed":false,"page_count":2,)"
            R"("pages":[{"page":1,"glyphs_outlined":0,"strokes_widened":7,)"
            R"("annotations_flattened":0},{"page":2,"glyphs_outlined":0,"strokes_widened":0,)"
            R"("annotations_flattened":0}],"findings":[],"min_width_pt":0.25})");
}

}  // namespace
}  // namespace tunsel::cli
