// The grommet inspection on files built in memory: version, frames and warnings, signatures and
// output intents, earlier mark revisions, the bounded reading of content heads, and the queries
// the marks session asks afterwards.
#include "tunsel-grommet/inspect.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

// A PDF unit is 1/72 inch and an inch is 25.4 mm, so 210 mm comes to about 595.28 units.
constexpr double kPtPerMm = 72 / 25.4;

// The box has its lower left corner at the origin. fmt writes a double with as many digits as it
// takes to read the same value back, so the sizes survive the trip through the file text and can
// be compared to within 1e-9 mm later on.
std::string mm_box(double w, double h) {
  return fmt::format("[0 0 {} {}]", w * kPtPerMm, h * kPtPerMm);
}

// 1 Catalog (with `catalog` entries), 2 Pages, then page n at 3 + 2n with its content stream
// after it; `extra` objects start at 100.
struct Doc {
  // Pasted unchanged into the Catalog dictionary, so it has to be a run of complete key and value
  // pairs, or empty.
  std::string catalog;
  std::vector<std::string> pages;  // extra page entries; /MediaBox when given there wins
  std::map<std::uint32_t, std::string> extra;
  // Must be exactly three characters long, because build() writes it over the three characters
  // behind "%PDF-" and the cross-reference offsets are fixed by then.
  std::string version = "1.7";
};

// Renders a Doc into a complete one-revision file. The page objects come first because the /Kids
// list is collected while they are written; object numbers, not file order, tie the objects
// together.
std::string build(const Doc& doc) {
  PdfBuilder b;
  std::string kids;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    // Page 0 is object 3 with content 4, page 1 is object 5 with content 6. From 49 pages on the
    // content numbers reach 100 (page 48 is object 99), so a Doc that large must not use `extra`
    // numbers in that range.
    const std::uint32_t page = static_cast<std::uint32_t>(3 + 2 * i);
    kids += fmt::format("{} 0 R ", page);
    // The default /MediaBox stands before the page's own entries. A page that brings its own box
    // therefore has the key twice, and the size tests rely on the later one being used.
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox {} {} /Contents {} 0 R >>",
                               mm_box(210, 297), doc.pages[i], page + 1));
    b.stream(page + 1, "", "0 0 m 10 10 l S");
  }
  b.object(1, "<< /Type /Catalog /Pages 2 0 R " + doc.catalog + " >>");
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, doc.pages.size()));
  // A body is the full text between "obj" and "endobj", so it may carry its own stream, as the
  // output intent profiles do.
  for (const auto& [n, body] : doc.extra) b.object(n, body);
  std::string out = b.build();
  out.replace(5, 3, doc.version);  // "%PDF-1.7": same length, offsets unchanged
  return out;
}

// An empty `orders` means that no order size is known, which the report shows as
// SizeState::NoOrderSize.
Strict<Inspection> inspect_bytes(std::string bytes, std::vector<SizeMm> orders = {}) {
  return inspect_grommet_document(memory_source(std::move(bytes)), orders);
}

// For documents that must be accepted. The function returns a value, so it cannot use ASSERT_; a
// refusal is recorded as a failure and an empty report goes back to the caller. The message behind
// << is evaluated only when the expectation fails, so error() is not touched on success.
InspectReport report_of(const Doc& doc, std::vector<SizeMm> orders = {}) {
  auto inspection = inspect_bytes(build(doc), std::move(orders));
  EXPECT_TRUE(inspection) << inspection.error().message;
  return inspection ? std::move(inspection->report) : InspectReport{};
}

// Puts both outcomes into one string, "accepted" or "kind: message", so that a table can hold them
// side by side and a wrong refusal shows its reason in the test output.
std::string refusal(const Doc& doc) {
  auto inspection = inspect_bytes(build(doc));
  if (inspection) return "accepted";
  return fmt::format("{}: {}", kind_name(inspection.error().kind), inspection.error().message);
}

// Keeps the order of the report, so comparing the text also checks the order of the warnings. A
// space follows the last warning too, which is why the expected strings end in one.
std::string warnings_text(const InspectReport& report) {
  std::string out;
  for (const Issue& w : report.warnings) out += w.to_json().dump() + " ";
  return out;
}

// Equal to the default /MediaBox of build(), so a page with this entry brings no frame or size
// warning of its own into a test about something else.
const std::string kTrim = "/TrimBox " + mm_box(210, 297);

TEST(Inspect, VersionIsTheLaterOfHeaderAndCatalog) {
  // The catalog can raise the version but not lower it: /1.4 under a 1.7 header leaves 1.7. It has
  // to be a name, so the string (1.7) is passed over and the header's 1.4 stays.
  struct Case {
    std::string header, catalog, expected;
  } cases[] = {
      {"1.4", "/Version /1.7", "1.7"},
      {"1.7", "/Version /1.4", "1.7"},
      {"1.7", "/Version /2.0", "2.0"},
      {"1.4", "/Version (1.7)", "1.4"},
      {"1.7", "", "1.7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(report_of({.catalog = c.catalog, .pages = {kTrim}, .version = c.header}).pdf_version,
              c.expected)
        << c.header << " " << c.catalog;
  }
  // The two halves are read separately. In "1.7.1" the major 1 is kept while the minor "7.1" is no
  // number and becomes 0; a plus sign is accepted in front of either half, and text without any
  // number gives 0.0.
  EXPECT_EQ(parse_version_number("1.7"), (std::pair<std::uint32_t, std::uint32_t>{1, 7}));
  EXPECT_EQ(parse_version_number("2.0"), (std::pair<std::uint32_t, std::uint32_t>{2, 0}));
  EXPECT_EQ(parse_version_number("1.7.1"), (std::pair<std::uint32_t, std::uint32_t>{1, 0}));
  EXPECT_EQ(parse_version_number("+1.+2"), (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
  EXPECT_EQ(parse_version_number("x"), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

TEST(Inspect, FramesAndTheirWarnings) {
  // With neither a /TrimBox nor a /CropBox the frame falls back to the /MediaBox, and the warning
  // says so. No marks were ever added here, so the base is the whole file.
  const InspectReport media = report_of({.pages = {""}});
  EXPECT_EQ(warnings_text(media), R"({"code":"noTrimBoxMedia","values":{"pages":"1"}} )");
  EXPECT_EQ(media.pages[0].box_kind, BoxKind::Media);
  EXPECT_EQ(media.file_length, media.base_length);
  EXPECT_FALSE(media.earlier_marks);
  EXPECT_EQ(media.size_match.state, SizeState::NoOrderSize);

  // Page 2 is framed by its crop box of 200 x 200 mm. That differs from the 210 x 297 mm of page
  // 1, so the page appears in both warnings even though no order size was given.
  const InspectReport crop = report_of({.pages = {kTrim, "/CropBox " + mm_box(200, 200)}});
  EXPECT_EQ(warnings_text(crop),
            R"({"code":"noTrimBoxCrop","values":{"pages":"2"}} )"
            R"({"code":"pageSizeMismatch","values":{"count":1,"pages":"2"}} )");

  // Page 2 is 1 mm wider than the order and is not reported, so the comparison has a tolerance.
  // Page 3 has the same two sides exchanged, and that does count as a different size.
  const InspectReport sizes = report_of(
      {.pages = {kTrim, "/MediaBox " + mm_box(211, 297) + " /TrimBox " + mm_box(211, 297),
                 "/MediaBox " + mm_box(297, 210) + " /TrimBox " + mm_box(297, 210) + " /Rotate 0"}},
      {{210, 297}});
  EXPECT_EQ(warnings_text(sizes),
            R"({"code":"pageSizeMismatch","values":{"count":1,"pages":"3"}} )");
  EXPECT_EQ(sizes.size_match.state, SizeState::Match);
  EXPECT_EQ(sizes.page_count, 3u);
  // The frame is reported as it lies on the page, not turned to fit the order.
  EXPECT_NEAR(sizes.pages[2].frame_mm.width, 297, 1e-9);

  // Both entries change the frame: /UserUnit 2 doubles 210 x 297 mm to 420 x 594 mm, and the
  // quarter turn exchanges the sides, which makes the width 594.
  const InspectReport turned = report_of({.pages = {kTrim + " /Rotate 90 /UserUnit 2"}});
  EXPECT_EQ(turned.pages[0].rotate, 90);
  EXPECT_EQ(turned.pages[0].user_unit, 2);
  EXPECT_NEAR(turned.pages[0].frame_mm.width, 594, 1e-9);

  // An empty `pages` still writes a /Pages node, with no kids and /Count 0, so the refusal is
  // about the number of pages and not about a missing tree.
  EXPECT_EQ(refusal({.pages = {}}), "unsupportedStructure: the PDF has no pages");
}

TEST(Inspect, OutputIntentsChooseTheMarkColour) {
  const auto intent = [](std::uint32_t profile) {
    return fmt::format("<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile {} 0 R >>", profile);
  };
  // The stream is empty: the choice of colour rests on /N and needs no profile data. `n` is text
  // so that a case can write 3.0 where an integer belongs.
  const auto profile = [](std::string n) {
    return "<< /N " + n + " /Length 0 >>\nstream\n\nendstream";
  };
  // One component gives gray, three give RGB, and CMYK is the answer in the other cases: no
  // intent, an RGB profile next to a CMYK one, or /N written as the real 3.0. The last case
  // reaches the array through a reference and has the intent as a direct dictionary inside it.
  struct Case {
    std::string intents;
    std::map<std::uint32_t, std::string> extra;
    MarkColor color;
  } cases[] = {
      {"", {}, MarkColor::Cmyk},
      {"/OutputIntents [100 0 R]", {{100, intent(101)}, {101, profile("3")}}, MarkColor::Rgb},
      {"/OutputIntents [100 0 R]", {{100, intent(101)}, {101, profile("1")}}, MarkColor::Gray},
      {"/OutputIntents [100 0 R 102 0 R]",
       {{100, intent(101)}, {101, profile("3")}, {102, intent(103)}, {103, profile("4")}},
       MarkColor::Cmyk},
      {"/OutputIntents [100 0 R]", {{100, intent(101)}, {101, profile("3.0")}}, MarkColor::Cmyk},
      {"/OutputIntents 100 0 R",
       {{100, "[" + intent(101) + "]"}, {101, profile("1")}},
       MarkColor::Gray},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(report_of({.catalog = c.intents, .pages = {kTrim}, .extra = c.extra}).mark_color,
              c.color)
        << c.intents;
  }
  // The RGB intent is element 65, behind 64 nulls. The answer stays CMYK, so nulls use up the
  // bound as well, and elements past it are ignored instead of having the file refused.
  std::string many = "/OutputIntents [";
  for (int i = 0; i < 64; ++i) many += "null ";
  many += intent(101) + "]";
  EXPECT_EQ(
      report_of({.catalog = many, .pages = {kTrim}, .extra = {{101, profile("3")}}}).mark_color,
      MarkColor::Cmyk);

  // colorRemapped names the pages whose resources declare the mark colour's Default space.
  const InspectReport rgb = report_of(
      {.catalog = "/OutputIntents [100 0 R]",
       .pages = {kTrim, kTrim + " /Resources << /ColorSpace << /DefaultRGB /DeviceRGB >> >>",
                 kTrim + " /Resources << /ColorSpace << /DefaultCMYK /DeviceCMYK >> >>"},
       .extra = {{100, intent(101)}, {101, profile("3")}}});
  // The mark colour is RGB here, so page 2 with /DefaultRGB is named and page 3 with /DefaultCMYK
  // is not. Page 1 has no resources and passes.
  EXPECT_EQ(warnings_text(rgb), R"({"code":"colorRemapped","values":{"pages":"2"}} )");
}

TEST(Inspect, SignaturesAndCertification) {
  const std::string fields = "/AcroForm << /Fields [100 0 R] >>";
  // The transform method decides between the two kinds of signature: DocMDP makes the file
  // certified and refuses it, while FieldMDP leaves an approval signature that is only warned
  // about.
  const auto sig_with = [](std::string method) {
    return "<< /Type /Sig /Reference [<< /TransformMethod /" + method + " >>] >>";
  };
  const InspectReport approval =
      report_of({.catalog = fields,
                 .pages = {""},
                 .extra = {{100, "<< /FT /Sig /V 101 0 R >>"}, {101, sig_with("FieldMDP")}}});
  // The page deliberately lacks a /TrimBox, so the next check also fixes the order in which the
  // signature and frame warnings are listed.
  EXPECT_EQ(approval.signature, SignatureKind::Approval);
  EXPECT_EQ(warnings_text(approval), R"({"code":"approvalSignature","values":{}} )"
                                     R"({"code":"noTrimBoxMedia","values":{"pages":"1"}} )");

  // Under /Perms the presence of /DocMDP is enough: object 7 does not exist in this file and it is
  // still refused, while an explicit null counts as absent. /Fields that is a dictionary and not
  // an array is treated as having no fields.
  struct Case {
    std::string catalog;
    std::map<std::uint32_t, std::string> extra;
    std::string expected;
  } cases[] = {
      {"/Perms << /DocMDP 7 0 R >>", {}, "certified: the Catalog /Perms has /DocMDP"},
      {"/Perms << /DocMDP null >>", {}, "accepted"},
      {fields,
       {{100, "<< /FT /Sig /V 101 0 R >>"}, {101, sig_with("DocMDP")}},
       "certified: a signature field has a DocMDP /Reference"},
      // A certifying signature after an approval one is still found.
      {"/AcroForm << /Fields [102 0 R 100 0 R] >>",
       {{100, "<< /FT /Sig /V 101 0 R >>"},
        {101, sig_with("DocMDP")},
        {102, "<< /FT /Sig /V << /Reference << /TransformMethod /UR3 >> >> >>"}},
       "certified: a signature field has a DocMDP /Reference"},
      // A kid without /FT takes its parent's flag and /V; a kid naming its parent ends.
      {fields,
       {{100, "<< /FT /Sig /V 101 0 R /Kids [102 0 R] >>"},
        {101, sig_with("DocMDP")},
        {102, "<< /Parent 100 0 R /Kids [100 0 R] >>"}},
       "certified: a signature field has a DocMDP /Reference"},
      {"/AcroForm << /Fields << /A 1 >> >>", {}, "accepted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal({.catalog = c.catalog, .pages = {kTrim}, .extra = c.extra}), c.expected)
        << c.catalog;
  }
  // The walk's depth bound.
  std::map<std::uint32_t, std::string> chain;
  // Objects 100 to 164 each have the next number as their one kid and 165 is the leaf, so 66
  // fields hang in a single line. No field repeats, so it is the depth that ends the walk and not
  // the check for loops.
  for (std::uint32_t n = 100; n < 165; ++n) chain[n] = fmt::format("<< /Kids [{} 0 R] >>", n + 1);
  chain[165] = "<< /T (leaf) >>";
  EXPECT_EQ(refusal({.catalog = fields, .pages = {kTrim}, .extra = chain}),
            "limitExceeded: the form fields nest deeper than 64 levels");
}

// A base file, then marks revisions appended by hand as the marker writes them.
std::string marked(const std::string& base, const std::string& fields = "") {
  return append_page_stream(
      base, marks_stream_data(fmt::format("base={} edges=top spacing=100{}", base.size(), fields)));
}

TEST(Inspect, OneMarksRevisionIsPeeled) {
  const std::string base = build({.pages = {kTrim, kTrim}});
  const std::string file = marked(base);
  // This looks at the inspection itself and not at report_of(), because the open document that
  // comes with the report is checked as well.
  auto inspection = inspect_bytes(file);
  ASSERT_TRUE(inspection) << inspection.error().message;
  const InspectReport& report = inspection->report;
  EXPECT_EQ(report.file_length, file.size());
  EXPECT_EQ(report.base_length, base.size());
  ASSERT_TRUE(report.earlier_marks);
  EXPECT_EQ(report.earlier_marks->base, base.size());
  EXPECT_EQ(
      report.earlier_marks->settings,
      (MarksSettings{{"base", std::to_string(base.size())}, {"edges", "top"}, {"spacing", "100"}}));
  EXPECT_EQ(report.page_records[0].contents.size(), 1u);  // the base revision's page
  // The document handed on is the one opened on the base, so what the session reads from it later
  // does not see the marks.
  EXPECT_EQ(inspection->document->length(), base.size());
  auto base_only = inspect_bytes(base);
  ASSERT_TRUE(base_only);
  // The statistics have to include the reads made on the whole file before the marks were found.
  // Counting those on the base alone would give the same number as a plain inspection of the base.
  EXPECT_GT(report.stats.reads, base_only->report.stats.reads);
}

TEST(Inspect, StackedRevisionsAndChangesAfterThem) {
  std::string file = build({.pages = {kTrim}});
  const std::uint64_t original = file.size();
  // After the loop this is the length of the file with three marks revisions, the one the fourth
  // was appended to.
  std::uint64_t newest_base = 0;
  for (int i = 0; i < 4; ++i) {
    newest_base = file.size();
    file = marked(file);
  }
  auto four = inspect_bytes(file);
  ASSERT_TRUE(four) << four.error().message;
  // The report speaks of the newest revision, while the document is peeled further, down to the
  // original file. base_length and document->length() therefore differ once marks are stacked;
  // with one revision they are equal.
  EXPECT_EQ(four->report.earlier_marks->base, newest_base);
  EXPECT_EQ(four->report.base_length, newest_base);
  EXPECT_EQ(four->document->length(), original);
  const std::string fifth = marked(file);
  // Same wording as refusal(), but for finished bytes, since these files are built by appending to
  // a file and not from a Doc.
  const auto answer = [](const std::string& bytes) {
    auto inspection = inspect_bytes(bytes);
    if (inspection) return std::string("accepted");
    return fmt::format("{}: {}", kind_name(inspection.error().kind), inspection.error().message);
  };
  EXPECT_EQ(answer(fifth), "marksThenChanges: more than 4 Dunvey revisions on top of each other");

  const std::string base = build({.pages = {kTrim, kTrim}});
  // The last revision is a plain update on top of the marks. Cutting back to the base would throw
  // that change away, so the file is refused.
  EXPECT_EQ(answer(append_info_update(marked(base))),
            "marksThenChanges: page 1 has marks, and a later revision changed the file");
  // The number has to fill the whole value: "12x" is not read as 12, and it gets the same answer
  // as a comment without any base.
  EXPECT_EQ(answer(append_page_stream(base, marks_stream_data("base=12x"))),
            "marksThenChanges: the signature comment has no valid base");
  EXPECT_EQ(answer(append_page_stream(base, marks_stream_data(""))),
            "marksThenChanges: the signature comment has no valid base");
  // Two revisions on different pages that both name the original length as their base. The second
  // should have recorded second.size(), so the marks on page 1 count as changed afterwards. The
  // plus sign is not the cause: a base that cannot be read has a different message, as above.
  const std::string second =
      append_page_stream(base, marks_stream_data(fmt::format("base={}", base.size())), {0});
  EXPECT_EQ(answer(append_page_stream(
                second, marks_stream_data(fmt::format("base=+{}", base.size())), {1})),
            "marksThenChanges: page 1 has marks, and a later revision changed the file");
  // Zero is a readable number, so it passes the first check and fails the next, which compares it
  // with where the newest revision starts.
  EXPECT_EQ(answer(append_page_stream(base, marks_stream_data("base=0"))),
            "marksThenChanges: the recorded base 0 is not the start of the newest revision");
  EXPECT_EQ(answer(append_page_stream(base, marks_stream_data("base=100"))),
            "marksThenChanges: the prefix [0, 100) has no startxref");
  // A comment after a carriage return, or after a space, is no comment of ours.
  EXPECT_EQ(answer(append_page_stream(base, "\r" + marks_stream_data("base=5"))), "accepted");
  // Both files would be refused if the comment were recognised: a prefix of 5 bytes has no room
  // for the 9 letters of "startxref". "accepted" therefore shows that it was not taken for marks.
  EXPECT_EQ(answer(append_page_stream(base, " " + marks_stream_data("base=5"))), "accepted");
}

TEST(Inspect, BoundsOfTheFormWalkAndTheMarksSearch) {
  // Nulls are the cheapest entries. They count towards the bound although there is no field behind
  // them to walk.
  const auto fields = [](int n) {
    std::string nulls;
    for (int i = 0; i < n; ++i) nulls += "null ";
    return "/AcroForm << /Fields [" + nulls + "] >>";
  };
  EXPECT_EQ(refusal({.catalog = fields(100000), .pages = {kTrim}}), "accepted");
  EXPECT_EQ(refusal({.catalog = fields(100001), .pages = {kTrim}}),
            "limitExceeded: the form has more than 100000 fields");

  // Only the first 200 pages are looked at.
  const std::string pages = build({.pages = std::vector<std::string>(201, kTrim)});
  // The page index is 0-based, so 200 is the 201st page. The comment is complete and its base is
  // right; its position alone keeps it from being found, and the file is then treated as one
  // without marks.
  auto late = inspect_bytes(
      append_page_stream(pages, marks_stream_data(fmt::format("base={}", pages.size())), {200}));
  ASSERT_TRUE(late) << late.error().message;
  EXPECT_FALSE(late->report.earlier_marks);

  // Pairs past the first 1024 bytes of the head are not seen.
  const std::string base = build({.pages = {kTrim}});
  auto cut = inspect_bytes(
      append_page_stream(base, marks_stream_data(fmt::format("base={} pad={} late=1", base.size(),
                                                             std::string(1024, 'x')))));
  ASSERT_TRUE(cut) << cut.error().message;
  ASSERT_TRUE(cut->report.earlier_marks);
  EXPECT_FALSE(cut->report.earlier_marks->settings.contains("late"));
  // The pad value starts inside the bound and runs past it. The pair is kept with its value cut
  // short, so a key being present does not prove that its value is complete.
  EXPECT_TRUE(cut->report.earlier_marks->settings.contains("pad"));
}

TEST(Inspect, MarksCommentPairs) {
  // The comment needs the line break in front and a blank after "v1". Without either there is no
  // result at all, whereas a proper comment without pairs gives an empty map, so the two cases can
  // be told apart.
  EXPECT_FALSE(parse_marks_comment("%DNVY-GrommetMarks v1 base=1"));
  EXPECT_FALSE(parse_marks_comment("\n%DNVY-GrommetMarks v1"));
  EXPECT_EQ(parse_marks_comment("\n%DNVY-GrommetMarks v1 \n"), MarksSettings{});
  // A later base replaces the earlier one, "x" has no equals sign and "=y" no key, so both are
  // dropped. a=b=c splits at its first equals sign, a tab separates like a space, "e=" keeps an
  // empty value, and the carriage return ends the comment before z=1.
  EXPECT_EQ(parse_marks_comment("\n%DNVY-GrommetMarks v1 base=1 x  =y a=b=c\tbase=2 e=\rz=1"),
            (MarksSettings{{"a", "b=c"}, {"base", "2"}, {"e", ""}}));
}

TEST(Inspect, ContentHeadsReadBoundedRawBytesOncePerStream) {
  // 4 MiB of empty stored deflate blocks: inflating gives nothing, however much is read.
  std::string empty_blocks = "\x78\x01";
  while (empty_blocks.size() < 4 * 1048576) empty_blocks += std::string("\x00\x00\x00\xff\xff", 5);
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < 200; ++i) {
    kids += fmt::format("{} 0 R ", 10 + i);
    // All 200 pages share stream 3, so reading the head again for each page would multiply the
    // work.
    b.object(10 + i, "<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
  }
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count 200 /MediaBox {} /TrimBox {} >>", kids,
                          mm_box(210, 297), mm_box(210, 297)));
  b.stream(3, "/Filter /FlateDecode", empty_blocks);
  auto inspection = inspect_bytes(b.build());
  ASSERT_TRUE(inspection) << inspection.error().message;
  EXPECT_FALSE(inspection->report.earlier_marks);
  // The shared stream alone is 4 MiB, so a single full read of it would already go over this
  // bound. Limiting the output would not help, because these blocks never produce any; the raw
  // input has to be limited.
  EXPECT_LT(inspection->report.stats.bytes_read, 1048576u);

  // A compressed comment within the bound is still read.
  PdfBuilder c;
  // There is no page tree in this file: read_marks_head() is given the number of the stream
  // directly.
  c.object(1, "<< /Type /Catalog >>");
  c.stream(2, "/Filter /FlateDecode", zlib_compress(marks_stream_data("base=5")));
  auto document = open_bytes(c.build());
  ASSERT_TRUE(document);
  auto head = read_marks_head(**document, {2, 0});
  // Two levels: the outer one is false when reading fails, the inner one when the stream does not
  // begin with a marks comment.
  ASSERT_TRUE(head && *head);
  EXPECT_EQ(**head, marks_stream_data("base=5"));
}

TEST(Inspect, ManyPagesWithLargeImagesReadLittle) {
  // 200 pages and their content first, four 2 MB images behind them.
  PdfBuilder b;
  std::string kids;
  for (std::uint32_t i = 0; i < 200; ++i) {
    const std::uint32_t page = 10 + 2 * i;
    kids += fmt::format("{} 0 R ", page);
    // The images are shared in turn, so each of the four is used by 50 pages.
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R /Resources << "
                               "/XObject << /Im0 {} 0 R >> >> >>",
                               page + 1, 1000 + i % 4));
    b.stream(page + 1, "", "q 100 0 0 100 0 0 cm /Im0 Do Q");
  }
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count 200 /MediaBox {} /TrimBox {} >>", kids,
                          mm_box(210, 297), mm_box(210, 297)));
  for (std::uint32_t i = 0; i < 4; ++i) {
    // 1000 x 2000 samples of 8 bits are exactly the 2000000 bytes supplied, so the dictionary and
    // the data agree.
    b.stream(1000 + i,
             "/Type /XObject /Subtype /Image /Width 1000 /Height 2000 /ColorSpace /DeviceGray "
             "/BitsPerComponent 8",
             std::string(2000000, static_cast<char>('a' + i)));
  }
  const std::string file = b.build();
  // Makes sure that the fixture is large enough for the read bound below to mean something.
  ASSERT_GT(file.size(), 8000000u);
  auto inspection = inspect_bytes(file, {{210, 297}});
  ASSERT_TRUE(inspection) << inspection.error().message;
  EXPECT_EQ(inspection->report.page_count, 200u);
  EXPECT_LT(inspection->report.stats.bytes_read, 1048576u);
}

TEST(Inspect, QueriesOfTheSession) {
  const std::string base = build({.pages = {kTrim}});
  // The update adds object 5 in a second cross-reference section, which gives the queries a chain
  // of two to describe.
  const std::string file = append_info_update(base);
  auto inspection = inspect_bytes(file);
  ASSERT_TRUE(inspection) << inspection.error().message;
  StrictDocument& document = *inspection->document;
  const auto sections = section_summaries(document);
  ASSERT_EQ(sections.size(), 2u);
  // Sections are listed from the newest to the oldest, so the first one points back and the last
  // one has no predecessor.
  EXPECT_TRUE(sections[0].has_prev);
  EXPECT_FALSE(sections[1].has_prev);
  EXPECT_EQ(sections[0].prev, sections[1].offset_as_written);
  EXPECT_EQ(sections[0].size, 6u);
  EXPECT_EQ(object_number_ceiling(document), 6u);  // "0 5" below, "5 1" on top
  // The range starts at the given offset and here reaches the end of the file. An offset equal to
  // the file length is still valid and gives an empty string; one byte further is an error.
  EXPECT_EQ(read_source_range(document, file.size() - 1).value(), "\n");
  EXPECT_EQ(read_source_range(document, file.size()).value(), "");
  auto outside = read_source_range(document, file.size() + 1);
  ASSERT_FALSE(outside);
  // These functions take a 0-based page index and print the 1-based page number.
  EXPECT_EQ(page_has_no_plan_error(2).message, "page 3 has no plan");
  EXPECT_EQ(page_not_scanned_error(0).message, "page 1 was not scanned");
  EXPECT_EQ(page_not_scanned_error(0).kind, StrictErrorKind::UnsupportedStructure);
}

}  // namespace
}  // namespace tunsel::grommet
