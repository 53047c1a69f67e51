/*
 * Runs small content streams through the Interpreter and checks what reaches a device that only
 * logs. The run_page helper builds a page of one content stream, adds the objects a test brings,
 * interprets it and returns the log with the number of forms drawn. Tests then compare the logged
 * paths, clips, groups and images with what the operators ask for. Several use input built to run
 * into a limit, and check both where the work stops and whether the device is told.
 */
#include "platform/pdf/interpreter.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/pdf/limits.h"
#include "support/pdf_builder.h"

namespace tunsel::platform::pdf {
namespace {

using testing::PdfBuilder;

// Logs what the interpreter delivers.
struct LogDevice : ContentDevice {
  // Holds plain values and no pointers into the paint, since run_page returns the log after its
  // document and interpreter are gone.
  struct Draw {
    bool fill = false;
    bool stroke = false;
    FillRule fill_rule = FillRule::NonZero;
    Affine ctm;
    float width = 0;
    std::size_t points = 0;
    ColorSpaceRef::Device device = ColorSpaceRef::Device::Gray;
    float c0 = 0;
    std::vector<float> components;  // as many as the paint holds
    bool overprint = false;
    OverprintMode opm = OverprintMode::Standard;
    float alpha = 1;
  };
  std::vector<Draw> draws;
  int clips_pushed = 0;
  int clips_popped = 0;
  int groups = 0;
  int groups_closed = 0;
  bool budget = false;
  int images = 0;
  int undecodable = 0;
  GroupParams last_group;

  void draw_path(const DrawPath& d) override {
    Draw out;
    out.fill = d.fill.has_value();
    out.stroke = d.stroke.has_value();
    out.fill_rule = d.fill_rule;
    // With both a fill and a stroke the record is the fill's, so colour, overprint and alpha in
    // the log say nothing about the stroke of such a path.
    const PaintRecord& r = d.fill ? *d.fill : *d.stroke;
    out.ctm = r.ctm;
    out.device = r.paint->space.device;
    out.c0 = r.paint->components[0];
    // The component array can be longer than the colour; count tells how many of its values belong
    // to the paint.
    out.components.assign(r.paint->components.begin(),
                          r.paint->components.begin() + r.paint->count);
    out.overprint = r.overprint;
    out.opm = r.overprint_mode;
    out.alpha = r.alpha;
    // A path that is not stroked may come without a style and logs a width of 0.
    out.width = d.stroke_style ? d.stroke_style->line_width : 0;
    out.points = d.path->points.size();
    draws.push_back(out);
  }
  void push_clip(const Path&, FillRule) override { ++clips_pushed; }
  void pop_clip() override { ++clips_popped; }
  void begin_group(const GroupParams& g) override {
    ++groups;
    last_group = g;
  }
  void end_group() override { ++groups_closed; }
  void work_budget_exceeded() override { budget = true; }
  void draw_image(const DrawImage&) override { ++images; }
  void image_undecodable() override { ++undecodable; }
};

struct PageRun {
  LogDevice device;
  std::uint64_t forms = 0;
};

// One page of 100 × 100 with `content` and the given extra objects (numbers from 10).
PageRun run_page(const std::string& content, const std::string& resources,
                 const std::vector<std::pair<int, std::string>>& objects = {},
                 const std::vector<std::tuple<int, std::string, std::string>>& streams = {},
                 const std::string& catalog_extra = "") {
  PdfBuilder b = PdfBuilder::with_pages(
      {"/MediaBox [0 0 100 100] /Contents 9 0 R /Resources << " + resources + " >>"});
  // Defines the catalog again so that a test can add entries to it, such as /OCProperties.
  b.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
  b.stream(9, "", content);
  for (const auto& [n, body] : objects) b.object(n, body);
  for (const auto& [n, dict, data] : streams) b.stream(n, dict, data);
  auto doc = Document::open_bytes(b.bytes());
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message);
  PageRun run;
  // The matrix flips the y axis for a page 100 high: (10, 10) becomes (10, 90).
  Interpreter interp(*doc, run.device, Affine{1, 0, 0, -1, 0, 100}, Rect{0, 0, 100, 100}, {});
  auto status = interp.run_page(*doc->page(0));
  EXPECT_TRUE(status) << (status ? "" : status.error().message);
  run.forms = interp.forms_drawn();
  return run;
}

TEST(Interpreter, PaintingOperatorsDeliverFillsAndStrokes) {
  // Four paths are built and three painted: f fills, S strokes, b* closes, fills and strokes with
  // the even-odd rule, and the last one ends with n, which paints nothing and so sends no draw.
  PageRun r = run_page(
      "0 0 1 0 k 10 10 20 20 re f 5 w 1 0 0 RG 0 0 m 50 50 l S "
      "0 0 m 90 0 l 90 90 l b* 10 10 m 20 20 l n",
      "");
  ASSERT_EQ(r.device.draws.size(), 3u);
  EXPECT_TRUE(r.device.draws[0].fill);
  EXPECT_FALSE(r.device.draws[0].stroke);
  EXPECT_EQ(r.device.draws[0].device, ColorSpaceRef::Device::Cmyk);
  // No cm has run, so the draw carries just the page's own matrix.
  EXPECT_EQ(r.device.draws[0].ctm, (Affine{1, 0, 0, -1, 0, 100}));
  EXPECT_TRUE(r.device.draws[1].stroke);
  EXPECT_FLOAT_EQ(r.device.draws[1].width, 5);
  EXPECT_EQ(r.device.draws[1].device, ColorSpaceRef::Device::Rgb);
  EXPECT_TRUE(r.device.draws[2].fill && r.device.draws[2].stroke);
  EXPECT_EQ(r.device.draws[2].fill_rule, FillRule::EvenOdd);
}

TEST(Interpreter, DegenerateFillBecomesHairline) {
  // The triangle is 100 wide and 0.001 high. It arrives as a stroke along two points, with the
  // height as line width, so that it does not vanish when painted.
  PageRun r = run_page("0 50 m 100 50 l 100 50.001 l f", "");
  ASSERT_EQ(r.device.draws.size(), 1u);
  EXPECT_FALSE(r.device.draws[0].fill);
  EXPECT_TRUE(r.device.draws[0].stroke);
  EXPECT_FLOAT_EQ(r.device.draws[0].width, 0.001f);
  EXPECT_EQ(r.device.draws[0].points, 2u);
}

TEST(Interpreter, ClipLevels) {
  struct Case {
    const char* name;
    const char* content;
    int pushed;
    int popped;
  };
  // A clip that covers the whole page is not sent: in the second case -0.003 + 100.003 still
  // reaches 100. Q pops as many clips as were set since its q, two in the fifth case. In the last
  // one neither Q has a matching q, so the clip is never popped.
  const Case cases[] = {
      {"page-sized rectangle changes nothing", "q 0 0 100 100 re W n Q", 0, 0},
      {"slightly larger rectangle changes nothing", "q -0.003 -0.003 100.003 100.003 re W n Q", 0,
       0},
      {"smaller rectangle clips until Q", "q 10 10 50 50 re W n 0 0 5 5 re f Q", 1, 1},
      {"curve clip", "q 0 0 m 50 100 100 0 v W n Q", 1, 1},
      {"two levels inside one q", "q 10 10 50 50 re W n 20 20 10 10 re W n Q", 2, 2},
      {"a clip outside any q stays to the end", "10 10 50 50 re W n Q Q", 1, 0},
  };
  for (const Case& c : cases) {
    PageRun r = run_page(c.content, "");
    EXPECT_EQ(r.device.clips_pushed, c.pushed) << c.name;
    EXPECT_EQ(r.device.clips_popped, c.popped) << c.name;
  }
}

TEST(Interpreter, ExtGStateOverprintAndAlpha) {
  PageRun r = run_page("/G1 gs 0 0 0 1 k 0 0 10 10 re f /G2 gs 0 0 10 10 re f",
                       "/ExtGState << /G1 << /OP true /OPM 1 /ca 0.5 >> /G2 << /op false >> >>");
  ASSERT_EQ(r.device.draws.size(), 2u);
  EXPECT_TRUE(r.device.draws[0].overprint);  // OP without op sets both
  EXPECT_EQ(r.device.draws[0].opm, OverprintMode::NonZero);
  EXPECT_FLOAT_EQ(r.device.draws[0].alpha, 0.5f);
  // /op is the fill side, the one that the second f uses, so this false ends the overprint set
  // through /G1.
  EXPECT_FALSE(r.device.draws[1].overprint);
}

TEST(Interpreter, ColorSpacesByResourceName) {
  // The first space gets a tint of 0.3 through sc. The other two are painted straight after cs and
  // so show the initial colour of their space.
  PageRun r =
      run_page("/CS0 cs 0.3 sc 0 0 10 10 re f /CS1 cs 0 0 10 10 re f /CS2 cs 0 0 10 10 re f",
               "/ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 10 0 R] "
               "/CS1 /DeviceCMYK /CS2 [/Separation /S2 /DeviceGray 10 0 R] >>",
               {{10, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}});
  ASSERT_EQ(r.device.draws.size(), 3u);
  // A Separation is not reported as its alternate space: the device is None and the component is
  // the tint itself. /CS1, a plain name for DeviceCMYK, does give Cmyk.
  EXPECT_EQ(r.device.draws[0].device, ColorSpaceRef::Device::None);
  EXPECT_FLOAT_EQ(r.device.draws[0].c0, 0.3f);
  EXPECT_EQ(r.device.draws[1].device, ColorSpaceRef::Device::Cmyk);
  EXPECT_FLOAT_EQ(r.device.draws[2].c0, 1.0f);  // a Separation starts at full tint
}

TEST(Interpreter, OptionalContentHidesMarkedContent) {
  const std::string catalog = "/OCProperties << /OCGs [10 0 R 11 0 R] /D << /OFF [11 0 R] >> >>";
  // The squares of side 1 and 4 remain. /Off hides sides 2 and 3, since the /Span inside it is
  // hidden too and its EMC must not end the outer section. /M asks for both groups to be on while
  // 11 is off, which hides side 5.
  PageRun r = run_page(
      "/OC /On BDC 0 0 1 1 re f EMC /OC /Off BDC 0 0 2 2 re f /Span BMC 0 0 3 3 re f EMC EMC "
      "0 0 4 4 re f /OC /M BDC 0 0 5 5 re f EMC",
      "/Properties << /On 10 0 R /Off 11 0 R /M 12 0 R >>",
      {{10, "<< /Type /OCG /Name (on) >>"},
       {11, "<< /Type /OCG /Name (off) >>"},
       {12, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>"}},
      {}, catalog);
  ASSERT_EQ(r.device.draws.size(), 2u);
}

TEST(Interpreter, FormsClipAndTransform) {
  PageRun r = run_page("q 1 0 0 1 10 10 cm /F Do Q", "/XObject << /F 10 0 R >>", {},
                       {{10, "/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Matrix [2 0 0 2 0 0]",
                         "0 0 50 50 re f"}});
  ASSERT_EQ(r.device.draws.size(), 1u);
  // The form matrix applies first, then the cm, then the page flip: x gives 2x + 10, and y gives
  // 100 - (2y + 10) = 90 - 2y.
  EXPECT_EQ(r.device.draws[0].ctm, (Affine{2, 0, 0, -2, 10, 90}));
  // The one clip comes from the form's /BBox and has to be gone again when the form ends.
  EXPECT_EQ(r.device.clips_pushed, 1);
  EXPECT_EQ(r.device.clips_popped, 1);
  // Without a /Group entry a form is drawn straight into its surroundings.
  EXPECT_EQ(r.device.groups, 0);
}

TEST(Interpreter, FormGroupCarriesTheAlpha) {
  PageRun r =
      run_page("/A gs /F Do", "/ExtGState << /A << /ca 0.5 >> >> /XObject << /F 10 0 R >>", {},
               {{10, "/Subtype /Form /BBox [0 0 5 5] /Group << /S /Transparency /I true >>",
                 "0 0 5 5 re f"}});
  ASSERT_EQ(r.device.draws.size(), 1u);
  // The group takes the 0.5 as its opacity and the content inside starts again at 1. With 0.5 on
  // both, the result would be 0.25.
  EXPECT_FLOAT_EQ(r.device.draws[0].alpha, 1.0f);
  EXPECT_EQ(r.device.groups, 1);
  EXPECT_EQ(r.device.groups_closed, 1);
  EXPECT_FLOAT_EQ(r.device.last_group.opacity, 0.5f);
  EXPECT_TRUE(r.device.last_group.isolated);
}

TEST(Interpreter, SelfDrawingFormStopsAtFiftyLevels) {
  PageRun r =
      run_page("/F Do", "/XObject << /F 10 0 R >>", {},
               {{10, "/Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /F 10 0 R >> >>",
                 "0 0 5 5 re f /F Do"}});
  // Each level draws one rectangle before it calls itself, so the number of draws is the depth
  // reached.
  EXPECT_EQ(r.device.draws.size(), limits::kMaxFormDepth);
  // Reaching the depth limit just skips the inner form; it is not reported as an exceeded budget.
  EXPECT_FALSE(r.device.budget);
  EXPECT_EQ(r.device.clips_pushed, r.device.clips_popped);
}

TEST(Interpreter, FanOutStopsAtTheFormBudget) {
  // Each level draws one rectangle and the next level twice: 2^40 forms without a budget.
  std::vector<std::tuple<int, std::string, std::string>> forms;
  // Objects 10 to 49 each call the next number twice, and object 50, added after the loop, ends
  // the chain.
  for (int level = 0; level < 40; ++level) {
    forms.emplace_back(10 + level,
                       "/Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /N " +
                           std::to_string(11 + level) + " 0 R >> >>",
                       "0 0 1 1 re f /N Do /N Do");
  }
  forms.emplace_back(50, "/Subtype /Form /BBox [0 0 5 5]", "0 0 1 1 re f");
  PageRun r = run_page("/N Do", "/XObject << /N 10 0 R >>", {}, forms);
  EXPECT_TRUE(r.device.budget);
  EXPECT_EQ(r.forms, limits::kMaxFormInvocations);
  // Each form draws its rectangle before its inner forms, so the draws equal the forms entered,
  // and forms past the budget add none.
  EXPECT_EQ(r.device.draws.size(), limits::kMaxFormInvocations);
}

// MuPDF's parser holds 32 numbers for one operator; a DeviceN colour of more colorants takes
// its numbers from the interpreter's own reading of the stream.
TEST(Interpreter, ColourOperatorsPastTheParsersOperandStack) {
  // `n` numbers, the i-th of them i / 100.
  auto numbers = [](int n, int from = 1) {
    std::string out;
    // Four characters of the fixed six-decimal text are kept: 7 gives "0.07" and 40 gives "0.40".
    // This holds for values below 1, so i has to stay under 100.
    for (int i = from; i < from + n; ++i) out += std::to_string(i / 100.0).substr(0, 4) + " ";
    return out;
  };
  // A DeviceN space of n colorants with distinct names, all using the function in object 10.
  auto space = [](int n) {
    std::string names;
    for (int i = 0; i < n; ++i) names += "/N" + std::to_string(i) + " ";
    return "[/DeviceN [" + names + "] /DeviceCMYK 10 0 R]";
  };
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::vector<float>> fills;  // the first and last component of each fill
  };
  // The number of operands matches the space that cs chose. In the case of two in a row, the
  // second colour is 0.50 to 0.82 followed by 0.34 to 0.40, so its last seven numbers equal those
  // of the first and only its beginning tells them apart. In the re case the 40 numbers belong to
  // re, and the scn after it has just its own 0.5.
  const std::vector<Case> cases = {
      {"33 operands", "/D33 cs " + numbers(33) + "scn 0 0 1 1 re f", {{0.01f, 0.33f}}},
      {"40 operands", "/D40 cs " + numbers(40) + "scn 0 0 1 1 re f", {{0.01f, 0.40f}}},
      {"64 operands", "/D64 cs " + numbers(64) + "sc 0 0 1 1 re f", {{0.01f, 0.64f}}},
      // The parser hands both over with the same seven last numbers.
      {"two in a row, the same last numbers",
       "/D40 cs " + numbers(40) + "scn 0 0 1 1 re f " + numbers(33, 50) + numbers(7, 34) +
           "scn 0 0 1 1 re f",
       {{0.01f, 0.40f}, {0.50f, 0.40f}}},
      {"the stroke side", "/D40 CS " + numbers(40) + "SCN 0 0 m 1 1 l S", {{0.01f, 0.40f}}},
      {"an array between the numbers is no operand of theirs",
       "/D40 cs " + numbers(20) + "[" + numbers(5, 90) + "] " + numbers(20, 21) +
           "scn 0 0 1 1 re f",
       {{0.01f, 0.40f}}},
      {"too many numbers for another operator",
       "/D40 cs " + numbers(40) + "re 0.5 scn 0 0 1 1 re f",
       {{0.5f, 0}}},
      {"a form drawn twice reads its stream once",
       "/D40 cs /F Do /F Do",
       {{0.01f, 0.40f}, {0.01f, 0.40f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageRun r = run_page(c.content,
                         "/ColorSpace << /D33 " + space(33) + " /D40 " + space(40) + " /D64 " +
                             space(64) + " >> /XObject << /F 11 0 R >>",
                         {{10,
                           "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] "
                           "/N 1 >>"}},
                         {{11,
                           "/Subtype /Form /BBox [0 0 5 5] /Resources << /ColorSpace << /D40 " +
                               space(40) + " >> >>",
                           numbers(40) + "scn 0 0 1 1 re f"}});
    // This has to end the test on a mismatch, because the loop below indexes the draws by the
    // expected fills.
    ASSERT_EQ(r.device.draws.size(), c.fills.size());
    for (std::size_t i = 0; i < c.fills.size(); ++i) {
      const LogDevice::Draw& d = r.device.draws[i];
      EXPECT_EQ(d.device, ColorSpaceRef::Device::None) << i;
      ASSERT_FALSE(d.components.empty());
      EXPECT_FLOAT_EQ(d.components.front(), c.fills[i][0]) << i;
      // An expected 0 means that the last component is not checked; the case with a single operand
      // uses it.
      if (c.fills[i][1] != 0) {
        EXPECT_FLOAT_EQ(d.components.back(), c.fills[i][1]) << i;
      }
    }
  }
}

// The parser gives up on a stream at its hundredth syntax error, and each colour operator of
// more numbers than it holds is one: what it leaves out is said.
TEST(Interpreter, AStreamTheParserGivesUpOnSaysSo) {
  std::string names;
  std::string numbers;
  for (int i = 0; i < 40; ++i) {
    names += "/N" + std::to_string(i) + " ";
    numbers += "0.5 ";
  }
  std::string content = "/D cs ";
  // 150 colour operators of 40 numbers each are 150 errors, enough to pass the parser's limit part
  // of the way through the stream.
  for (int i = 0; i < 150; ++i) content += numbers + "scn 0 0 1 1 re f ";
  PageRun r =
      run_page(content, "/ColorSpace << /D [/DeviceN [" + names + "] /DeviceGray 10 0 R] >>",
               {{10, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}});
  EXPECT_LT(r.device.draws.size(), 150u);
  // The device hears of the cut through the same callback as for an exceeded form budget.
  EXPECT_TRUE(r.device.budget);
  // The counterpart: one such operator is one error, far from the limit, so its fill arrives and
  // nothing is reported.
  PageRun fine = run_page("/D cs " + numbers + "scn 0 0 1 1 re f",
                          "/ColorSpace << /D [/DeviceN [" + names + "] /DeviceGray 10 0 R] >>",
                          {{10, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}});
  EXPECT_EQ(fine.device.draws.size(), 1u);
  EXPECT_FALSE(fine.device.budget);
}

// A JPEG 2000 codestream whose SIZ declares `side` x `side` gray samples, and nothing more.
std::string jpx_header(std::uint32_t side) {
  std::string out = {'\xff', '\x4f', '\xff', '\x51', 0, 41, 0, 0};
  for (std::uint32_t v : {side, side, 0u, 0u, side, side, 0u, 0u}) {
    // Writes each value as four bytes, highest first: 100000 is 0x000186a0 and gives 00 01 86 a0.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  }
  // The braces make a string of these five characters, with the leading 0 as a character and not
  // as a length.
  out += std::string{0, 1, 7, 1, 1};
  return out;
}

// MuPDF decodes a JPEG 2000 image whole while it loads it; one whose header declares past the
// sample cap never reaches it, and the device hears of an undecodable image where it was to
// be seen.
TEST(Interpreter, JpegTwoThousandImagesPastTheCapAreNotDecoded) {
  // The dictionary declares 100000 a side in each case, while the size in the codestream header
  // varies.
  const std::string image =
      "/Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Filter /JPXDecode";
  struct Case {
    const char* what;
    const char* content;
    const char* extra;  // more entries of the image dictionary
    int undecodable;
  };
  // The report follows the drawing and not the resource: two Do operators give two reports, and an
  // image that is hidden or never drawn gives none.
  const Case cases[] = {
      {"drawn", "/Im Do 0 0 1 1 re f", "", 1},
      {"drawn twice", "/Im Do /Im Do 0 0 1 1 re f", "", 2},
      {"its soft mask past the cap", "/Im Do 0 0 1 1 re f", "/SMask 11 0 R", 1},
      {"hidden by its optional content", "/Im Do 0 0 1 1 re f", "/OC 12 0 R", 0},
      {"listed but never drawn", "0 0 1 1 re f", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the mask case the image's own header declares just 16 a side, which leaves the mask in
    // object 11 as the one past the cap.
    const bool masked = std::string(c.extra).starts_with("/SMask");
    // Group 12 is off in all the cases but matters only to an image whose /OC names it.
    PageRun r =
        run_page(c.content, "/XObject << /Im 10 0 R >>", {{12, "<< /Type /OCG /Name (off) >>"}},
                 {{10, image + " " + c.extra, jpx_header(masked ? 16 : 100000)},
                  {11,
                   "/Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 8 /Filter /JPXDecode",
                   jpx_header(100000)}},
                 "/OCProperties << /OCGs [12 0 R] /D << /OFF [12 0 R] >> >>");
    EXPECT_EQ(r.device.undecodable, c.undecodable);
    EXPECT_EQ(r.device.images, 0);
    EXPECT_EQ(r.device.draws.size(), 1u);  // the content after the image still runs
  }
}

TEST(Interpreter, JpegTwoThousandImagesWithinTheCapAreDrawn) {
  const std::filesystem::path file =
      std::filesystem::path(TUNSEL_CORPUS_DIR) / "valid/pdfjs_jp2k-resetprob.pdf";
  // The corpus may be absent from a checkout, and the test is then skipped instead of failing.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  auto doc = Document::open_file(file);
  ASSERT_TRUE(doc);
  LogDevice device;
  Interpreter interp(*doc, device, Affine{}, Rect{0, 0, 1000, 1000}, {});
  ASSERT_TRUE(interp.run_page(*doc->page(0)));
  // Shows that the cap does not turn away JPEG 2000 images as such: one of ordinary size reaches
  // the device as an image, with no report.
  EXPECT_GT(device.images, 0);
  EXPECT_EQ(device.undecodable, 0);
}

}  // namespace
}  // namespace tunsel::platform::pdf
