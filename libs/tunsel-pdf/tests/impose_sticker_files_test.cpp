// The files of a sticker job: data URLs, findings, the bleed of a part, the source box of PDF
// artwork, the cut lines, the merged document settings and the export's repeats.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "impose/sticker/export/document_settings.h"
#include "platform/pdf/edit_object.h"
#include "support/edit_fixtures.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/artwork.h"
#include "tunsel-pdf/impose/sticker/export.h"
#include "tunsel-pdf/impose/sticker/job.h"
#include "tunsel-pdf/impose/sticker/sheet_pdfs.h"

namespace tunsel::pdf::impose {
namespace {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::testing::PdfBuilder;
// Points per millimetre, about 2.8346. It turns the millimetre sizes of the placements into the
// PDF units expected below.
constexpr double k = kStickerPointsPerMm;

// Makes a placement in millimetres. The fixed item id and file name matter to the later tests,
// where they come back in output paths and error texts.
StickerPlacement part(double x, double y, double w, double h, CutShape shape, double bleed) {
  StickerPlacement p;
  p.item_id = "a";
  p.filename = "a.pdf";
  p.x_mm = x;
  p.y_mm = y;
  p.placed_width_mm = w;
  p.placed_height_mm = h;
  p.cut_shape = shape;
  p.bleed_mm = bleed;
  return p;
}

TEST(StickerDataUrl, ChecksCommaThenBase64ThenHeader) {
  struct Case {
    const char* url;
    const char* type;   // the content type, or empty for a failure
    const char* error;  // the start of the failure text
  };
  // The type is trimmed and lowercased, and the data is read as base64 even without the marker.
  // The prefix "data:" is case-sensitive. Line breaks, missing padding and nonzero leftover bits,
  // as in "QR==", are refused. The last case has both a bad prefix and bad data and reports the
  // data, which shows that the header is checked last.
  const Case cases[] = {
      {"data:image/png;base64,QUJD", "image/png", ""},
      {"data: Image/PNG ;base64,QUI=", "image/png", ""},
      {"data:application/pdf,QQ==", "application/pdf", ""},
      {"data:image/png;base64QUJD", "", "Invalid data URL: missing comma"},
      {"DATA:image/png;base64,QUJD", "", "Missing artwork content type"},
      {"data:,QUJD", "", "Missing artwork content type"},
      {"data:image/png;base64,QU\nJD", "", "Failed to decode data URL base64: "},
      {"data:image/png;base64,QUJ", "", "Failed to decode data URL base64: "},
      {"data:image/png;base64,QR==", "", "Failed to decode data URL base64: "},
      {"DATA:image/png,QU*D", "", "Failed to decode data URL base64: "},
  };
  for (const Case& c : cases) {
    auto decoded = decode_data_url(c.url);
    if (*c.type != '\0') {
      ASSERT_TRUE(decoded) << c.url << ": " << decoded.error();
      EXPECT_EQ(decoded->content_type, c.type) << c.url;
    } else {
      ASSERT_FALSE(decoded) << c.url;
      // Only the start is compared, so the decoder's own detail after the colon may change.
      EXPECT_TRUE(decoded.error().starts_with(c.error)) << c.url << ": " << decoded.error();
    }
  }
  auto bytes = decode_data_url("data:text/plain,QUJD");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->bytes.begin(), bytes->bytes.end()), "ABC");
}

TEST(StickerJob, RefusalsComeInTheirOrder) {
  // A source of no known kind fails before the request is read, even when it is no JSON.
  const std::vector<std::uint8_t> text{'h', 'i'};
  // The number given with the bytes, not the position in the list, is the one named in the
  // message.
  const std::vector<StickerSourceFile> unknown{{3, text}};
  auto kind = run_sticker_job("not json", unknown, {});
  ASSERT_FALSE(kind);
  EXPECT_EQ(kind.error().code, "unsupported-source");
  EXPECT_EQ(kind.error().message, "Source 3 is not a PDF, JPEG, PNG, TIFF or WebP file.");

  // A packing that refuses ends the job before the broken data URL is read.
  const std::string request =
      R"({"items": [{"id": "a", "filename": "a.png", "pageNumber": 1, "sourceFileIndex": 0,
          "widthMm": 10, "heightMm": 10, "quantity": 1000000000000000, "cutShape": "rectangle",
          "cutOffsetMm": 0}], "assets": [{"itemId": "a", "dataUrl": "no comma"}]})";
  // The quantity is refused although the asset's URL has no comma and no source file is supplied.
  // Either could fail later, so the code returned tells which step ran first.
  auto packing = run_sticker_job(request, {}, {});
  ASSERT_FALSE(packing);
  EXPECT_EQ(packing.error().code, "too-many-items");

  std::string small = request;
  // The replaced text is 16 characters long. A quantity of 1 can be packed, so the job now gets as
  // far as the data URL.
  small.replace(small.find("1000000000000000"), 16, "1");
  auto url = run_sticker_job(small, {}, {});
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error().message, "Invalid data URL: missing comma");
}

TEST(StickerFindings, OneFindingPerCodeInCodeOrder) {
  // The codes arrive out of order, one of them twice and one unknown. The two conversions become
  // one finding with both files, the unknown code is left out, and the output intents move to
  // second place.
  const std::vector<StickerWarning> warnings{
      {"impose.warnings.outputIntentsDiffer", "y.pdf"},
      {"impose.warnings.imageConverted", "a.png"},
      {"impose.warnings.somethingElse", "z.pdf"},
      {"impose.warnings.imageConverted", "b.png"},
  };
  const auto findings = sticker_findings(warnings);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].code, "image-converted");
  EXPECT_EQ(findings[0].severity, "info");
  EXPECT_EQ(findings[0].files, (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(findings[1].code, "output-intents-differ");
  EXPECT_EQ(findings[1].severity, "warning");
  EXPECT_TRUE(sticker_findings({}).empty());
}

TEST(StickerBleed, BoxesAndRasterMargins) {
  // The bleed is added on all four sides: 10 - 2 = 8 and 10 + 100 + 2 = 112 across, 20 - 2 = 18
  // and 20 + 50 + 2 = 72 down.
  EXPECT_EQ(sticker_bleed_box(part(10, 20, 100, 50, CutShape::Rectangle, 2)),
            (Rect{8, 18, 112, 72}));
  // A circle takes its radius from the longer side: 15 + 2 = 17 around the centre (15, 10). The
  // box is therefore square and reaches beyond the part's own height.
  EXPECT_EQ(sticker_bleed_box(part(0, 0, 30, 20, CutShape::Circle, 2)), (Rect{-2, -7, 32, 27}));
  // A ready sheet ignores its bleed, and a negative bleed counts as zero, so both boxes equal the
  // placement.
  EXPECT_EQ(sticker_bleed_box(part(5, 5, 30, 20, CutShape::ReadySheet, 3)), (Rect{5, 5, 35, 25}));
  EXPECT_EQ(sticker_bleed_box(part(5, 5, 30, 20, CutShape::DieCut, -1)), (Rect{5, 5, 35, 25}));

  ImageItem image;
  image.width_px = 1000;
  image.height_px = 500;
  // Raw samples take three bytes a pixel, and the buffer has to match the width and height.
  image.data.assign(1000 * 500 * 3, 7);
  StickerPlacement p = part(0, 0, 100, 50, CutShape::Rectangle, 2);
  auto grown = build_raster_bleed(image, p);
  ASSERT_TRUE(grown) << grown.error();
  // 1000 px over 100 mm is 10 px per mm, so 2 mm of bleed adds 20 px at either edge.
  EXPECT_EQ(grown->width, 1040u);
  EXPECT_EQ(grown->height, 540u);
  EXPECT_FALSE(grown->warning);

  ImageItem empty;
  p.bleed_fill_mode = BleedFillMode::ContentAwareFast;
  // An image without pixels gives the content-aware fill nothing to work from. The call still
  // succeeds: it falls back to mirroring and says so in a warning, which the caller has to pass
  // on.
  auto fallback = build_raster_bleed(empty, p);
  ASSERT_TRUE(fallback) << fallback.error();
  ASSERT_TRUE(fallback->warning);
  EXPECT_EQ(fallback->warning->code, "impose.warnings.contentAwareBleedFallbackMirror");
  EXPECT_TRUE(fallback->samples.empty());

  ImageItem jpeg;
  jpeg.kind = ImageItemKind::Jpeg;
  EXPECT_EQ(build_raster_bleed(jpeg, p).error(),
            "Sticker print bleed currently requires raw raster artwork data.");
}

TEST(StickerWarnings, KeepEachCodeAndFileOnce) {
  std::vector<StickerWarning> list;
  // Code and file together form the key. The second entry shares only the code and is kept, while
  // the third repeats the first and is dropped.
  push_sticker_warning(list, make_sticker_warning("c", "a.pdf"));
  push_sticker_warning(list, make_sticker_warning("c", "b.pdf"));
  push_sticker_warning(list, make_sticker_warning("c", "a.pdf"));
  EXPECT_EQ(list.size(), 2u);
}

// A page with a 400 × 300 pt MediaBox and a TrimBox of 100 × 50 mm at (20, 20).
EditDocument trim_page() {
  // The box spans 20 to about 303.5 pt across and 20 to about 161.7 pt up, well inside the page,
  // so a 2 mm bleed fits around it. std::to_string keeps six decimals, which is why the results
  // are compared with a tolerance.
  const std::string trim =
      "/TrimBox [20 20 " + std::to_string(20 + 100 * k) + " " + std::to_string(20 + 50 * k) + "]";
  PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 400 300] " + trim});
  return testing::open_edit(b);
}

TEST(StickerSourceBox, TrimGrownOrMatchedForMirroring) {
  EditDocument doc = trim_page();
  const auto page = collect_page_ids(doc).front();
  StickerPlacement p = part(0, 0, 100, 50, CutShape::Rectangle, 2);
  // The trim box grows by 2 mm on each side: 20 - 5.669 = 14.331 for the origin, and 104 and 54 mm
  // for the size.
  auto grown = choose_sticker_source_box(doc, page, p);
  ASSERT_TRUE(grown) << grown.error();
  EXPECT_NEAR(grown->rect.x, 14.331, 0.001);
  EXPECT_NEAR(grown->rect.width, 294.803, 0.001);
  EXPECT_NEAR(grown->rect.height, 153.071, 0.001);
  EXPECT_FALSE(grown->mirror_bleed);

  // The trim already has the placed size, so with mirroring on it is used ungrown, and the flag
  // tells the caller to produce the bleed from it.
  p.mirror_bleed_enabled = true;
  auto mirrored = choose_sticker_source_box(doc, page, p);
  ASSERT_TRUE(mirrored);
  EXPECT_NEAR(mirrored->rect.x, 20, 0.001);
  EXPECT_NEAR(mirrored->rect.width, 100 * k, 0.01);
  EXPECT_TRUE(mirrored->mirror_bleed);

  // Turned a quarter on the sheet: the sizes are compared in the source's orientation.
  StickerPlacement turned = part(0, 0, 50, 100, CutShape::Rectangle, 2);
  turned.rotation_degrees = 90;
  turned.mirror_bleed_enabled = true;
  auto same = choose_sticker_source_box(doc, page, turned);
  ASSERT_TRUE(same);
  EXPECT_NEAR(same->rect.width, 100 * k, 0.01);

  p.mirror_bleed_enabled = false;
  // The whole page is taken as it is, with no bleed added to its 400 pt.
  p.source_trim_mode = SourceTrimMode::WholePage;
  auto whole = choose_sticker_source_box(doc, page, p);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->rect.width, 400);
}

TEST(StickerSourceBox, AnInfiniteBoxIsRefused) {
  // A bleed so large that the trim box grown by it overflows.
  EditDocument doc = trim_page();
  // A double ends near 1.8e308, so 1e308 mm is already infinite once converted to points.
  StickerPlacement p = part(0, 0, 100, 50, CutShape::Rectangle, 1e308);
  auto choice = choose_sticker_source_box(doc, collect_page_ids(doc).front(), p);
  ASSERT_FALSE(choice);
  EXPECT_EQ(choice.error(), "Sticker source page box is not a finite rectangle");
}

TEST(StickerSourceBox, MirrorFormSpansTheBleed) {
  EditDocument doc = trim_page();
  auto source = doc.add_object(doc.new_dict());
  ASSERT_TRUE(source);
  // The source size is in points, but the bleed and the placed size are in millimetres. The form
  // comes out at 104 × 54 mm, and the source is only referred to, so an empty dictionary will do.
  auto form = make_sticker_mirror_bleed_form(doc, *source, 100 * k, 50 * k, 2, 100, 50);
  ASSERT_TRUE(form) << form.error();
  EXPECT_NEAR(form->width, 294.803, 0.001);
  EXPECT_NEAR(form->height, 153.071, 0.001);
  const Object stream = doc.reference(form->object);
  auto data = stream.decode_stream();
  ASSERT_TRUE(data);
  const std::string text(data->begin(), data->end());
  // The first copy is flipped left to right. The 2 mm bleed is 5.669 pt, and the flipped copy is
  // set 0.25 pt further in, so it overlaps the middle one and leaves no hairline at the seam.
  EXPECT_TRUE(text.starts_with("q\n-1 0 0 1 5.9192915 5.6692915 cm\n/Src Do\nQ")) << text;
}

// Turns the drawn operations into one line of text, operands before their operator. Numbers are
// written in thousandths of a point and rounded, so comparisons do not depend on the last digits
// of a double.
std::string drawn(const PackedSheet& sheet) {
  std::vector<ContentOperation> ops;
  auto done = draw_selected_pdf_cut_lines(ops, sheet, {}, {}, 0, 0, 1000);
  EXPECT_TRUE(done) << done.error();
  std::string out;
  for (const ContentOperation& op : ops) {
    for (const ContentObject& operand : op.operands) {
      // Operands that are not numbers are left out of the text.
      if (auto v = operand.number()) out += std::to_string(std::lround(*v * 1000)) + " ";
    }
    out += op.op + " ";
  }
  return out;
}

TEST(StickerCutLines, ShapesOffsetsAndInsets) {
  PackedSheet sheet;
  // 4 × 20 mm with -3: inset by 1.5 mm, keeping 1 mm across.
  StickerPlacement thin = part(10, 10, 4, 20, CutShape::Rectangle, 0);
  thin.cut_offset_mm = -3;
  sheet.placements = {thin};
  // Placements count down from the top of the sheet and PDF counts up, so the lower edge is 1000
  // minus 10 + 20 - 1.5 = 28.5 mm. The full 3 mm inset would leave a 4 mm part with a negative
  // width. The reduced inset applies to both axes, which gives 1 × 17 mm.
  const double l = 11.5 * k, b = 1000 - 28.5 * k;
  EXPECT_EQ(drawn(sheet), "q " + std::to_string(std::lround(l * 1000)) + " " +
                              std::to_string(std::lround(b * 1000)) + " " +
                              std::to_string(std::lround(1 * k * 1000)) + " " +
                              std::to_string(std::lround(17 * k * 1000)) + " re S Q ");

  // A die cut without die lines: rounded corners of 0.16 × 30 mm.
  sheet.placements = {part(0, 0, 50, 30, CutShape::DieCut, 0)};
  const std::string rounded = drawn(sheet);
  // The path starts where the bottom or top edge leaves the first corner, 4.8 mm in from the left.
  EXPECT_TRUE(rounded.starts_with("q " + std::to_string(std::lround(4.8 * k * 1000)) + " "))
      << rounded;
  // One curve is drawn for each of the four corners.
  EXPECT_EQ(std::count(rounded.begin(), rounded.end(), 'c'), 4);

  // A circle around the centre, radius half the longer side plus the offset.
  StickerPlacement circle = part(0, 0, 40, 20, CutShape::Circle, 0);
  circle.cut_offset_mm = 2;
  sheet.placements = {circle};
  const std::string round = drawn(sheet);
  // The centre is (20, 10) mm and the radius 20 + 2 = 22 mm. The path starts at the lowest point,
  // 10 + 22 = 32 mm below the top of the sheet.
  const long cx = std::lround(20 * k * 1000), bottom = std::lround((1000 - 10 * k - 22 * k) * 1000);
  EXPECT_TRUE(round.starts_with("q " + std::to_string(cx) + " " + std::to_string(bottom) + " m"))
      << round;

  // Die lines without a source name the file.
  StickerPlacement chosen = part(0, 0, 10, 10, CutShape::DieCut, 0);
  chosen.selected_pdf_cut_line_ids = {"p1-o1"};
  sheet.placements = {chosen};
  std::vector<ContentOperation> ops;
  // No sources are passed, so the chosen line cannot be looked up. The call fails instead of
  // leaving the cut out.
  EXPECT_EQ(draw_selected_pdf_cut_lines(ops, sheet, {}, {}, 0, 0, 100).error(),
            "Missing PDF source for selected cut lines in a.pdf.");
}

TEST(StickerDocumentSettings, OffGroupsOfEverySourceMerged) {
  PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 10 10]"});
  for (int n = 10; n <= 13; ++n) b.object(n, "<< /Type /OCG /Name (g" + std::to_string(n) + ") >>");
  // Here groups are off unless listed, so only 10 is on. The second source has no base state,
  // which by default means on, and turns 13 off by name.
  b.object(20,
           "<< /OCGs [10 0 R 11 0 R 12 0 R] /D << /BaseState /OFF /ON [10 0 R] "
           "/AS [<< /Event /View /Category [/View] /OCGs [10 0 R] >>] >> >>");
  b.object(21,
           "<< /OCGs [13 0 R] /D << /OFF [13 0 R] /Locked [13 0 R] "
           "/AS [<< /Event /View /Category [/View] /OCGs [13 0 R] >>] >> >>");
  EditDocument doc = testing::open_edit(b);
  const std::vector<SourceDocumentSettings> settings{
      {doc.reference({20, 0}), std::nullopt, "a.pdf"},
      {doc.reference({21, 0}), std::nullopt, "b.pdf"},
  };
  Object catalog = doc.new_dict();
  std::vector<StickerWarning> warnings;
  // Besides output intents, this call writes the merged OCProperties into the catalog.
  merge_output_intents(doc, catalog, settings, warnings);
  const Object props = catalog.get("OCProperties");
  ASSERT_TRUE(props.is_dict());
  auto numbers = [](const Object& array) {
    std::string out;
    for (std::size_t i = 0; i < array.size(); ++i) {
      out += std::to_string(array.at(i).id()->number) + " ";
    }
    return out;
  };
  EXPECT_EQ(numbers(props.get("OCGs")), "10 11 12 13 ");
  const Object d = props.get("D");
  // One base state cannot serve both sources, so it is written out as a list: 11 and 12 were off
  // through the first source's base state, 13 by name. The merged dictionary then carries no
  // BaseState.
  EXPECT_EQ(numbers(d.get("OFF")), "11 12 13 ");
  EXPECT_EQ(numbers(d.get("Locked")), "13 ");
  EXPECT_TRUE(d.get("BaseState").is_null());
  // Both entries have the same event and category, so they become one that lists the groups of
  // both sources.
  ASSERT_EQ(d.get("AS").size(), 1u);
  EXPECT_EQ(numbers(d.get("AS").at(0).get("OCGs")), "10 13 ");
  EXPECT_TRUE(warnings.empty());
}

TEST(StickerExport, RepeatsWrittenOnceAndNonFiniteSheetsRefused) {
  StickerPackResult packing;
  PackedSheet sheet;
  sheet.export_box = {0, 0, 60, 40};
  StickerPlacement p = part(5, 5, 50, 30, CutShape::Rectangle, 0);
  sheet.placements = {p};
  packing.sheets = {sheet, sheet, sheet};
  // Moving the part by 1 mm makes the third sheet differ, so it may not be counted as a repeat of
  // the first two.
  packing.sheets[2].placements[0].x_mm = 6;
  ArtworkAssets artwork;
  SourceAssets sources;
  // 141.7 × 85 pt is about 50 × 30 mm, the placed size of the part.
  PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 141.7 85] /Contents 9 0 R"});
  b.stream(9, "", "0 0 1 rg 0 0 141.7 85 re f");
  sources[0] = DecodedAsset{testing::file_bytes(b), "application/pdf"};
  auto exported = export_sticker_files(packing, artwork, sources, {true, true, true});
  ASSERT_TRUE(exported) << exported.error();
  std::vector<std::string> paths;
  for (const auto& f : exported->files) paths.push_back(f.path);
  // The first two sheets are one with a repeat count of 2; the third stands alone.
  EXPECT_EQ(paths, (std::vector<std::string>{"print/a-x2.pdf", "cut/a-x2.pdf", "print-cut/a-x2.pdf",
                                             "print/a.pdf", "cut/a.pdf", "print-cut/a.pdf",
                                             "manifest.json"}));
  // The manifest is the last file, after the sheets it describes.
  const std::string manifest(exported->files.back().bytes.begin(),
                             exported->files.back().bytes.end());
  EXPECT_NE(manifest.find("\"printCutFile\": \"print-cut/a.pdf\""), std::string::npos);

  // The sheet number in the message counts from zero, so this is the second sheet. The bad
  // coordinate refuses the whole export, although the other two sheets are still valid.
  packing.sheets[1].placements[0].x_mm = std::numeric_limits<double>::quiet_NaN();
  auto refused = export_sticker_files(packing, artwork, sources, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Sticker sheet 1 has coordinates that are not finite numbers.");
}

}  // namespace
}  // namespace tunsel::pdf::impose
