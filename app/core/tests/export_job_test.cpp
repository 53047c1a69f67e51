// The desktop export job on real files: what each kind writes for one page and for two, the
// refusal of an output that is the open document, links at the output, cancel, and the texts
// the outcomes and the card use.
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/viewer_fixture.h"
#include "tunsel-app/export/export_card.h"
#include "tunsel-app/export/run_export_job.h"

namespace tunsel::app {
namespace {

namespace fs = std::filesystem;
using testing::fresh_folder;
using testing::read_text;
using testing::write_text;

// A fresh folder holding only a two-page doc.pdf. The member order matters, since input is
// initialised from dir.
struct JobFixture {
  fs::path dir = fresh_folder("export_job");
  fs::path input = dir / "doc.pdf";

  JobFixture() {
    const auto bytes = testing::pages_pdf(2);
    write_text(input, std::string(bytes->begin(), bytes->end()));
  }

  // Builds a request as the viewer would: the parsed document and its bytes come from memory,
  // while document_path names the file on disk that must not be overwritten. 72 dpi gives one
  // pixel per point, which keeps the renders small.
  ExportRequest request(ExportKind kind, const fs::path& output, std::vector<std::uint64_t> pages) {
    ExportRequest r;
    r.settings.kind = kind;
    r.settings.separations_dpi = 72;
    r.settings.proof_dpi = 72;
    r.settings.flatten_dpi = 72;
    r.output = output;
    r.pages = std::move(pages);
    r.source_label = input.string();
    r.document_path = input;
    auto bytes = testing::pages_pdf(2);
    auto opened = std::make_shared<OpenedDocument>();
    opened->document = *open_document(bytes);
    r.document = std::move(opened);
    r.document_bytes = bytes;
    return r;
  }

  std::vector<std::string> entries(const fs::path& folder) const {
    std::vector<std::string> names;
    // Lists only the folder itself, without descending, so page folders show up as single names.
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string english(const UiMessage& message) {
  return localize_message(message, Language::English);
}

// Runs each case in its own fixture and checks the outcome, the message, the folder and the
// progress together. The composite TIFF appears twice to show the naming rule: two pages give
// doc-p1.tif and doc-p2.tif, while a single page keeps doc.tif, even if it is the second page.
TEST(ExportJob, EveryKindWritesItsFilesAndSaysSo) {
  const struct {
    ExportKind kind;
    const char* output;
    std::vector<std::uint64_t> pages;
    // Must be written in sorted order to match entries(); the hyphen sorts before the full stop,
    // so doc-p1.tif comes before doc.pdf.
    std::vector<std::string> folder;  // the export folder's entries afterwards
    const char* message;
  } cases[] = {
      {ExportKind::Separations,
       "doc-separations",
       {0, 1},
       {"doc-separations", "doc.pdf"},
       "Saved separations: Pages: 2. doc-separations"},
      {ExportKind::CompositeTiff,
       "doc.tif",
       {0, 1},
       {"doc-p1.tif", "doc-p2.tif", "doc.pdf"},
       "Saved files: 2. doc-p1.tif – doc-p2.tif."},
      {ExportKind::CompositeTiff, "doc.tif", {1}, {"doc.pdf", "doc.tif"}, "Saved doc.tif."},
      {ExportKind::ProofImage,
       "proof",
       {0, 1},
       {"doc.pdf", "proof-p1", "proof-p2"},
       "Saved files: 2. proof-p1 – proof-p2."},
      {ExportKind::InkCoverage,
       "doc-coverage.csv",
       {0, 1},
       {"doc-coverage.csv", "doc.pdf"},
       "Saved doc-coverage.csv (Pages: 2)."},
      {ExportKind::TextToCurves,
       "doc-curves.pdf",
       {0},
       {"doc-curves.pdf", "doc.pdf"},
       "Saved doc-curves.pdf. Glyphs converted to curves: 0."},
      {ExportKind::FlattenPdf,
       "doc-flat.pdf",
       {0, 1},
       {"doc-flat.pdf", "doc.pdf"},
       "Saved doc-flat.pdf. Flattened pages: 2. Resolution: 72 dpi."},
      {ExportKind::MinimumLineWidth,
       "doc-lines.pdf",
       {1},
       {"doc-lines.pdf", "doc.pdf"},
       "Saved doc-lines.pdf. Strokes widened: 0. Minimum: 0.25 pt."},
      {ExportKind::RipSafePdf,
       "doc-fixed.pdf",
       {},
       {"doc-fixed.pdf", "doc.pdf"},
       "Saved doc-fixed.pdf. Changes: 0. No risk is left."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(export_kind_name(c.kind));
    // Made anew for every case, so files from one kind cannot turn up in the listing of the next.
    JobFixture f;
    ExportProgress progress;
    const ExportOutcome outcome =
        run_export_job(f.request(c.kind, f.dir / c.output, c.pages), progress);
    EXPECT_TRUE(progress.done);
    const auto* saved = std::get_if<export_outcome::Saved>(&outcome);
    // The text after the assertion is only evaluated when it fails, which is when the outcome may
    // hold a Failed.
    ASSERT_NE(saved, nullptr) << std::get<export_outcome::Failed>(outcome).message;
    EXPECT_EQ(english(saved->message), c.message);
    // The figure does not depend on how many pages were exported: the one-page cases expect 2 as
    // well. Only the RIP-safe file ends at 0.
    EXPECT_EQ(saved->transparency_risk, c.kind == ExportKind::RipSafePdf ? 0 : 2);
    EXPECT_EQ(f.entries(f.dir), c.folder);
    // Progress is counted in millionths, so a finished job stands at exactly one million.
    EXPECT_EQ(progress.fraction, 1000000u);
  }
}

// Page index 1 has to become the folder page-2, numbered by its place in the document and not by
// its place in the export.
TEST(ExportJob, SeparationsWritePageFoldersByDocumentPageNumber) {
  JobFixture f;
  ExportProgress progress;
  run_export_job(f.request(ExportKind::Separations, f.dir / "s", {1}), progress);
  EXPECT_EQ(f.entries(f.dir / "s"), std::vector<std::string>{"page-2"});
  EXPECT_EQ(f.entries(f.dir / "s" / "page-2"),
            (std::vector<std::string>{"Black.tif", "Cyan.tif", "Magenta.tif", "Yellow.tif",
                                      "manifest.json"}));
  const std::string manifest = read_text(f.dir / "s" / "page-2" / "manifest.json");
  // Neither key may appear in the manifest of an exported page.
  EXPECT_EQ(manifest.find("\"dir\""), std::string::npos);
  EXPECT_EQ(manifest.find("\"composite\""), std::string::npos);

  // An ordinary file where the folder should go is refused with a message that names the path.
  write_text(f.dir / "file", "x");
  const auto refused =
      run_export_job(f.request(ExportKind::Separations, f.dir / "file", {0}), progress);
  EXPECT_EQ(std::get<export_outcome::Failed>(refused).message,
            (f.dir / "file").string() + " is a file: separations need a folder");
}

// Tries each listed kind with the input's own path and with a link to it. Comparing path text
// alone would let the link through, so the second round needs the job to recognise the file behind
// it.
TEST(ExportJob, TheOpenFileOrALinkToItIsNeverATarget) {
  JobFixture f;
  fs::create_symlink(f.input, f.dir / "link.pdf");
  // Read before the first job, so the comparison at the end covers all the attempts together.
  const std::string before = read_text(f.input);
  const ExportKind kinds[] = {ExportKind::RipSafePdf, ExportKind::TextToCurves,
                              ExportKind::InkCoverage, ExportKind::ProofImage,
                              ExportKind::CompositeTiff};
  for (ExportKind kind : kinds) {
    for (const fs::path& output : {f.input, f.dir / "link.pdf"}) {
      SCOPED_TRACE(export_kind_name(kind));
      ExportProgress progress;
      const auto outcome = run_export_job(f.request(kind, output, {0}), progress);
      ASSERT_TRUE(std::holds_alternative<export_outcome::Failed>(outcome));
      // The wording is the same for every kind here, including those that do not write a PDF.
      EXPECT_EQ(std::get<export_outcome::Failed>(outcome).message,
                "Choose a new PDF path. The input file cannot be overwritten.");
    }
  }
  EXPECT_EQ(read_text(f.input), before);
  // The refusal must also leave the link in place, not replace it with a file.
  EXPECT_TRUE(fs::is_symlink(f.dir / "link.pdf"));
}

// Here the link leads to a file other than the input, so the export may go ahead. The link itself
// gives way to a real file, and what it pointed to keeps its text.
TEST(ExportJob, ALinkAtTheOutputIsReplacedItsTargetUntouched) {
  JobFixture f;
  write_text(f.dir / "keep.csv", "mine");
  fs::create_symlink(f.dir / "keep.csv", f.dir / "out.csv");
  ExportProgress progress;
  const auto outcome =
      run_export_job(f.request(ExportKind::InkCoverage, f.dir / "out.csv", {0}), progress);
  ASSERT_TRUE(std::holds_alternative<export_outcome::Saved>(outcome));
  EXPECT_FALSE(fs::is_symlink(f.dir / "out.csv"));
  EXPECT_EQ(read_text(f.dir / "keep.csv"), "mine");
  // The 10 × 10 pt cyan block on a 200 × 100 pt page: 0.5 % of the ink; its edge pixels, partly
  // covered at 150 dpi, count as inked area.
  EXPECT_EQ(read_text(f.dir / "out.csv"),
            "page,ink,kind,coverage_percent,inked_area_percent,max_total_ink_percent,"
            "total_ink_limit_percent,area_over_limit_percent\r\n"
            "1,Cyan,process,0.50,0.51,100.00,300.00,0.00\r\n"
            "1,Magenta,process,0.00,0.00,100.00,300.00,0.00\r\n"
            "1,Yellow,process,0.00,0.00,100.00,300.00,0.00\r\n"
            "1,Black,process,0.00,0.00,100.00,300.00,0.00\r\n");
}

// The flag is set before the job starts, so no page may be finished and there is no path to
// reveal. The job still has to report itself done.
TEST(ExportJob, ACancelBeforeTheFirstPageKeepsNothing) {
  for (ExportKind kind :
       {ExportKind::Separations, ExportKind::CompositeTiff, ExportKind::ProofImage,
        ExportKind::InkCoverage, ExportKind::FlattenPdf}) {
    SCOPED_TRACE(export_kind_name(kind));
    JobFixture f;
    ExportProgress progress;
    progress.cancel_requested = true;
    const auto outcome = run_export_job(f.request(kind, f.dir / "out", {0, 1}), progress);
    const auto* cancelled = std::get_if<export_outcome::Cancelled>(&outcome);
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(cancelled->completed, 0u);
    EXPECT_EQ(cancelled->total, 2u);
    EXPECT_FALSE(cancelled->reveal_path);
    EXPECT_TRUE(progress.done);
    // Only the separations folder the job made stays, empty.
    std::vector<std::string> expected{"doc.pdf"};
    // Appending keeps the list sorted, as "out" comes after "doc.pdf".
    if (kind == ExportKind::Separations) expected.push_back("out");
    EXPECT_EQ(f.entries(f.dir), expected);
  }
}

// Checks that finished pages survive a cancel and that the interrupted one leaves nothing behind.
// The first page must be complete and the second under way when the cancel arrives.
TEST(ExportJob, ACancelDuringAPageKeepsTheCompletedPagesOnly) {
  for (ExportKind kind : {ExportKind::Separations, ExportKind::CompositeTiff}) {
    SCOPED_TRACE(export_kind_name(kind));
    JobFixture f;
    ExportRequest r =
        f.request(kind, f.dir / (kind == ExportKind::Separations ? "s" : "c.tif"), {0, 1});
    // At 1200 dpi a 200 × 100 pt page is about 3333 × 1667 pixels, which leaves time for the
    // cancel to arrive during the second page.
    r.settings.separations_dpi = 1200;
    ExportProgress progress;
    // Asked for as soon as the second page begins: its render stops at a band.
    std::jthread canceller([&progress] {
      while (progress.current_page.load() < 2 && !progress.done.load()) std::this_thread::yield();
      // The wait above also ends when the job is done; otherwise a job that stops early would
      // leave this thread spinning and the join below would hang.
      progress.cancel_requested = true;
    });
    const auto outcome = run_export_job(r, progress);
    canceller.join();
    const auto* cancelled = std::get_if<export_outcome::Cancelled>(&outcome);
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(cancelled->completed, 1u);
    EXPECT_EQ(cancelled->total, 2u);
    if (kind == ExportKind::Separations) {
      // Separations reveal the common folder, while page files reveal the file that was kept.
      EXPECT_EQ(cancelled->reveal_path, f.dir / "s");
      EXPECT_EQ(f.entries(f.dir / "s"), std::vector<std::string>{"page-1"});
    } else {
      // The name carries -p1 although only one page was finished, because the numbering follows
      // the number of pages asked for.
      EXPECT_EQ(cancelled->reveal_path, f.dir / "c-p1.tif");
      // No working folder and no temporary is left beside the kept page.
      EXPECT_EQ(f.entries(f.dir), (std::vector<std::string>{"c-p1.tif", "doc.pdf"}));
    }
  }
}

TEST(ExportCard, ResolutionsEstimateAndPageChips) {
  ExportSettings s;
  // Points become pixels by dpi / 72: 595.276 × 300 / 72 is 2480 and 841.89 gives 3508. At one
  // byte per pixel that is 8.7 million bytes for one ink.
  EXPECT_EQ(english(export_size_estimate(s, 1, std::pair(595.276, 841.89))),
            "Page 1: 2480 × 3508 px, 8.7 MB per ink before compression.");
  s.kind = ExportKind::CompositeTiff;
  // The composite holds four inks in one file, hence four times 8.7 MB.
  EXPECT_EQ(english(export_size_estimate(s, 1, std::pair(595.276, 841.89))),
            "Page 1: 2480 × 3508 px, 34.8 MB before compression.");
  // Without a page size there is nothing to estimate, so a plain explanation of the unit takes its
  // place.
  EXPECT_EQ(english(export_size_estimate(s, 1, std::nullopt)), "Dots per inch.");
  // Each kind keeps its own resolution.
  s.kind = ExportKind::ProofImage;
  EXPECT_EQ(export_kind_dpi(s), 150u);
  set_export_kind_dpi(s, 300);
  s.kind = ExportKind::FlattenPdf;
  set_export_kind_dpi(s, 600);
  s.kind = ExportKind::Separations;
  // Setting the proof and flatten resolutions above must not have touched this one.
  EXPECT_EQ(export_kind_dpi(s), 300u);
  EXPECT_EQ(s.proof_dpi, 300u);
  EXPECT_EQ(s.flatten_dpi, 600u);
  // The multiplication sign takes two bytes in UTF-8, so 25 bytes cover the 24 characters of the
  // expected start.
  EXPECT_EQ(english(export_size_estimate(s, 2, std::pair(612.0, 792.0))).substr(0, 25),
            "Page 2: 2550 × 3300 px, ");
  EXPECT_EQ(export_dpi_choices(ExportKind::ProofImage).size(), 3u);
  // Coverage offers no choice of resolution; its description states a fixed 150 dpi.
  EXPECT_TRUE(export_dpi_choices(ExportKind::InkCoverage).empty());

  // Takes a zero-based index and shows the page number, so 6 becomes page 7.
  EXPECT_EQ(english(export_current_page_label(6, 12)), "Page 7");
  EXPECT_EQ(english(export_all_pages_label(12)), "All pages (12)");
  EXPECT_EQ(english(export_all_pages_label(1)), "All (1 page)");
}

// Uses made-up figures to reach cases the sample PDF lacks: spot inks, and names with a comma or
// quotation marks. Such names are put in quotes, with inner quotes doubled.
TEST(ExportTexts, CoverageCsvQuotesNamesAndRoundsToTwoDecimals) {
  cli::PageManifest page;
  page.page = 3;
  page.colorants = {{"Cyan", std::nullopt, false, {}},
                    {"Varnish, gloss", std::nullopt, true, {}},
                    {"Gold \"A\"", std::nullopt, true, {}}};
  // Shares are fractions that the CSV shows as percentages: 0.125 becomes 12.50, and 0.000125,
  // which is 0.0125 percent, becomes 0.01.
  page.coverage = {{"Cyan", 0.125, 0.5}, {"Varnish, gloss", 0.000125, 0.0}, {"Gold \"A\"", 1, 1}};
  page.max_total_ink = 2.5;
  page.total_ink_limit = 3;
  page.area_over_limit = 0;
  const std::string csv = coverage_csv_text(std::span(&page, 1));
  EXPECT_NE(csv.find("\r\n3,Cyan,process,12.50,50.00,250.00,300.00,0.00\r\n"), std::string::npos);
  EXPECT_NE(csv.find("\r\n3,\"Varnish, gloss\",spot,0.01,0.00,"), std::string::npos);
  EXPECT_NE(csv.find("\r\n3,\"Gold \"\"A\"\"\",spot,100.00,100.00,"), std::string::npos);
}

TEST(ExportTexts, NamesDescriptionsAndTheMinimumWidthField) {
  // The number goes between the stem and the extension, and only if the last argument asks for it.
  // A path without an extension gets it at the end.
  EXPECT_EQ(page_output_path("/o/flyer.tif", 3, true), fs::path("/o/flyer-p3.tif"));
  EXPECT_EQ(page_output_path("/o/flyer.tif", 3, false), fs::path("/o/flyer.tif"));
  EXPECT_EQ(page_output_path("/o/proof", 1, true), fs::path("/o/proof-p1"));
  // The flag selects JSON for the coverage file, and the space in the document's title is kept.
  EXPECT_EQ(export_default_suffix(ExportKind::InkCoverage, true, "Flyer A5"),
            "Flyer A5-coverage.json");
  EXPECT_EQ(export_default_suffix(ExportKind::Separations, false, "Flyer A5"),
            "Flyer A5-separations");

  ExportSettings settings;
  settings.kind = ExportKind::CompositeTiff;
  settings.all_pages = true;
  // Choosing all pages of a one-page document still means one file, so numbering is not mentioned.
  EXPECT_EQ(english(export_kind_description(settings, 1)), "One file.");
  EXPECT_EQ(english(export_kind_description(settings, 2)),
            "One file per page: -p1, -p2 and so on are added to the name.");
  settings.kind = ExportKind::InkCoverage;
  EXPECT_EQ(english(export_kind_description(settings, 2)),
            "One row per page and ink, measured at 150 dpi.");

  // Surrounding spaces and a decimal comma are accepted, as a user may type either.
  EXPECT_EQ(parse_min_width_text(" 0,3 "), 0.3);
  EXPECT_EQ(parse_min_width_text("1"), 1.0);
  for (const char* bad : {"abc", "0.3pt", "", " "}) {
    // Unusable text gives NaN, which is unequal even to itself and so has to be tested with isnan.
    // Trailing text such as "pt" makes the whole entry unusable instead of being cut off.
    EXPECT_TRUE(std::isnan(parse_min_width_text(bad))) << bad;
  }
}

}  // namespace
}  // namespace tunsel::app
