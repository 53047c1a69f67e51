// Each limit of the PDF layer with the smallest fixture that reaches it: one row per limit,
// the count the reader or interpreter kept just past the limit, and the limit itself.
//
// Limits without a row need an input too large for a unit test, or bound nothing a caller
// can count:
// - kDefaultStreamCap, kMaxIccProfileBytes, kMaxSampledFunctionBytes, kMaxFontProgramBytes,
//   kMaxGlyphProcedureBytes and kMaxFontIdentityBytes: megabytes to gigabytes of decoded
//   data (object_test shows the cap rule of decode_stream with a small cap of its own).
// - kMaxPageTreeNodes: a million visits of page-tree nodes (every listing of a node counts,
//   page_tree_test walks a page listed 50,000 times).
// - kMaxPageCoordinate, kMaxJbig2RegionBytes, kMaxJbig2Symbols: compared with numbers a file
//   declares, shown in page_tree_test and jbig2_sizes_test; kMaxJbig2Segments and
//   kMaxExactNumberTokens: a hundred thousand segments or tokens of one object.
// - kMaxPathPoints, kMaxTextClipPoints, kMaxTextArrayElements, kMaxGlyphsPerBatch: millions
//   of operands in a content stream; kMaxGlyphOutlinePoints: a font program with a glyph of
//   200,000 points.
// - kMaxAnnotations: each drawn appearance is a form, so the form budget stops a page long
//   before; appearances that are skipped leave nothing to count.
// - kMaxContentNesting: forms alone stop at kMaxFormDepth, below it; it guards nesting
//   through the pattern cells and glyph procedures that the core runs.
// - kMaxSoftMaskDictionaries and kMaxParserResourceDictionaries: caches emptied at their
//   size; what they hold is not visible.
// - kMaxPaintComponents: one per component of the largest space described
//   (kMaxColorComponents), which the DeviceN row reaches; interpreter_test sets a colour of
//   64 operands, past the 32 the parser holds.
// - kMaxLongColorOperators, kMaxLongOperandStreams: a hundred thousand colour operators of
//   more than 32 operands in one stream (the parser stops a stream at its hundredth), and a
//   cache emptied at its size.
// - kMaxJpxSamples, kMaxJpxHeaderBytes: compared with a header's numbers, shown in
//   jpx_sizes_test; kMaxXObjectsChecked: thousands of images in one resource dictionary.
// - kMaxColorSpacesChecked: a thousand colour spaces in one resource dictionary.
#include "platform/pdf/limits.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/color_space.h"
#include "platform/pdf/font.h"
#include "platform/pdf/function.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/warning_sink.h"
#include "support/pdf_builder.h"

namespace tunsel::platform::pdf {
namespace {

using testing::PdfBuilder;

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A document whose object 10 is `body`, for the readers.
Document document_with(const std::string& body) {
  PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 10 10]"});
  b.object(10, body);
  auto doc = Document::open_bytes(b.bytes());
  EXPECT_TRUE(doc);
  return *doc;
}

// Counts the draws of a page, the dash entries of the last stroke, the width of every stroke
// and the forms the interpreter drew.
struct CountingDevice : ContentDevice {
  std::size_t draws = 0;
  std::size_t dash_entries = 0;
  std::vector<float> stroke_widths;
  std::uint64_t forms_drawn = 0;
  void draw_path(const DrawPath& d) override {
    ++draws;
    if (d.stroke_style) dash_entries = d.stroke_style->dash.size();
    if (d.stroke_style) stroke_widths.push_back(d.stroke_style->line_width);
  }
};

using Streams = std::vector<std::tuple<int, std::string, std::string>>;

// Runs the one page of `b` (its content is object 9) and counts what it delivered.
CountingDevice run_page_of(PdfBuilder b, const std::string& content, const Streams& streams) {
  b.stream(9, "", content);
  for (const auto& [n, dict, data] : streams) b.stream(n, dict, data);
  auto doc = Document::open_bytes(b.bytes());
  EXPECT_TRUE(doc);
  CountingDevice device;
  Interpreter interp(*doc, device, Affine{}, Rect{0, 0, 10, 10}, {});
  EXPECT_TRUE(interp.run_page(*doc->page(0)));
  device.forms_drawn = interp.forms_drawn();
  return device;
}

CountingDevice run_content(const std::string& content, const std::string& resources,
                           const Streams& streams) {
  return run_page_of(PdfBuilder::with_pages({"/MediaBox [0 0 10 10] /Contents 9 0 R "
                                             "/Resources << " +
                                             resources + " >>"}),
                     content, streams);
}

// A page whose properties name /Off, an optional content group (object 11) that the
// default configuration turns off, and /M, a membership dictionary (object 12) of `m`.
CountingDevice run_with_hidden_group(const std::string& content, const std::string& m) {
  PdfBuilder b =
      PdfBuilder::with_pages({"/MediaBox [0 0 10 10] /Contents 9 0 R /Resources "
                              "<< /Properties << /Off 11 0 R /M 12 0 R >> >>"});
  b.object(1,
           "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R] "
           "/D << /OFF [11 0 R] >> >> >>");
  b.object(11, "<< /Type /OCG /Name (Off) >>");
  b.object(12, "<< /Type /OCMD " + m + " >>");
  return run_page_of(std::move(b), content, {});
}

// Graphics-state levels in force at once (the page's own included) after `saves` q: a q
// that was not saved leaves its Q nothing to restore, so the width set inside outlives it.
std::size_t graphics_state_levels(std::size_t saves) {
  const CountingDevice d =
      run_content(repeated("q ", saves) + "9 w " + repeated("Q 0 0 m 5 5 l S ", saves), "", {});
  return 1 +
         static_cast<std::size_t>(std::count(d.stroke_widths.begin(), d.stroke_widths.end(), 1.0f));
}

// Marked-content levels tracked of `levels` nested ones whose innermost hides a fill: the
// fill shows only when that level went untracked.
std::size_t tracked_marked_content(std::size_t levels) {
  const std::string content = repeated("/Tag BMC ", levels - 1) + "/OC /Off BDC 0 0 5 5 re f EMC" +
                              repeated(" EMC", levels - 1);
  return run_with_hidden_group(content, "").draws == 0 ? levels : levels - 1;
}

// The depth of the innermost array of a visibility expression, `depth` levels of /And below
// the outermost around the hidden group, when the expression still hides (0 when it was
// given up, which shows the content).
std::size_t hiding_expression_depth(std::size_t depth) {
  std::string ve = "11 0 R";
  for (std::size_t i = 0; i <= depth; ++i) ve = "[/And " + ve + "]";
  const CountingDevice d = run_with_hidden_group("/OC /M BDC 0 0 5 5 re f EMC", "/VE " + ve);
  return d.draws == 0 ? depth : 0;
}

// The depth of one Pages node chain's only page: `levels` Pages nodes, the root among them,
// above it (0 when the page was not found).
std::size_t page_depth(std::size_t levels) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (std::size_t i = 0; i < levels; ++i) {
    const std::size_t number = 2 + i;
    const std::string parent = i == 0 ? "" : " /Parent " + std::to_string(number - 1) + " 0 R";
    b.object(static_cast<int>(number), "<< /Type /Pages /Kids [" + std::to_string(number + 1) +
                                           " 0 R] /Count 1" + parent + " >>");
  }
  b.object(static_cast<int>(2 + levels), "<< /Type /Page /Parent " + std::to_string(1 + levels) +
                                             " 0 R /MediaBox [0 0 10 10] >>");
  auto doc = Document::open_bytes(b.bytes());
  EXPECT_TRUE(doc);
  return doc && doc->page_count() == 1 ? levels : 0;
}

// Forms a page draws when it draws form A 200 times, A drawing form B 99 times, and then B
// `extra` more times itself: 20,000 forms before the extra ones.
std::uint64_t forms_drawn(std::size_t extra) {
  return run_content(repeated("/A Do ", 200) + repeated("/B Do ", extra),
                     "/XObject << /A 10 0 R /B 11 0 R >>",
                     {{10,
                       "/Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /B 11 0 R "
                       ">> >>",
                       repeated("/B Do ", 99)},
                      {11, "/Subtype /Form /BBox [0 0 5 5]", "0 0 1 1 re n"}})
      .forms_drawn;
}

// Fills a page makes when it draws a form of 10,000 fills 200 times, and then `extra` more
// times: 2,000,000 drawing calls before the extra forms.
std::size_t draws_through_forms(std::size_t extra) {
  return run_content(repeated("/C Do ", 200 + extra), "/XObject << /C 10 0 R >>",
                     {{10, "/Subtype /Form /BBox [0 0 5 5]", repeated("0 0 1 1 re f\n", 10'000)}})
      .draws;
}

// The deepest level of a font dictionary at which a difference still tells two fonts apart
// (0 when the identities agree): `depth` 1 is an entry of the dictionary itself.
std::size_t font_difference_depth(std::size_t depth) {
  auto font_at = [depth](const std::string& value) {
    std::string nested = value;
    for (std::size_t i = 1; i < depth; ++i) nested = "[" + nested + "]";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /X " + nested + " >>";
  };
  const FontIdentity a = font_identity(document_with(font_at("1")).object(10));
  const FontIdentity b = font_identity(document_with(font_at("2")).object(10));
  return a == b ? 0 : depth;
}

// Warning texts a collecting sink keeps of `count` warnings.
std::size_t warnings_kept(std::size_t count) {
  CollectingWarningSink sink;
  for (std::size_t i = 0; i < count; ++i) sink.warning("repaired");
  EXPECT_EQ(sink.warnings.size() + sink.dropped, count);
  return sink.warnings.size();
}

// Indexed spaces nested `levels` deep over DeviceGray.
std::string nested_indexed(std::size_t levels) {
  std::string space = "/DeviceGray";
  for (std::size_t i = 0; i < levels; ++i) space = "[/Indexed " + space + " 0 <00>]";
  return space;
}

// Depth of a chain of Indexed spaces as read (0 when the chain was refused).
std::size_t indexed_depth(const SharedColorSpaceDescription& space) {
  std::size_t depth = 0;
  for (auto s = space; s && s->kind == ColorSpaceKind::Indexed; s = s->base) ++depth;
  return depth;
}

// Stitching functions nested `levels` deep around an exponential one.
std::string nested_stitching(std::size_t levels) {
  std::string f = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  for (std::size_t i = 0; i < levels; ++i) {
    f = "<< /FunctionType 3 /Domain [0 1] /Functions [" + f + "] /Bounds [] /Encode [0 1] >>";
  }
  return f;
}

std::size_t stitching_depth(const std::optional<FunctionDescription>& f) {
  std::size_t depth = 0;
  const FunctionDescription* at = f ? &*f : nullptr;
  while (at) {
    const auto* st = std::get_if<StitchingFunctionDescription>(&at->data);
    if (!st || st->functions.empty()) break;
    ++depth;
    at = &st->functions.front();
  }
  return depth;
}

std::size_t function_count(const FunctionDescription& f) {
  std::size_t n = 1;
  if (const auto* st = std::get_if<StitchingFunctionDescription>(&f.data))
    for (const FunctionDescription& sub : st->functions) n += function_count(sub);
  return n;
}

// The functions read of a stitching function over 15 stitching functions of 255 exponential
// ones and one of `last` (with last = 254, kMaxFunctionsPerRead in all); 0 when it is refused.
std::size_t functions_read(std::size_t last) {
  const std::string leaf = "<< /FunctionType 2 /Domain [0 1] /N 1 >> ";
  auto stitching = [&](std::size_t leaves) {
    return "<< /FunctionType 3 /Domain [0 1] /Functions [" + repeated(leaf, leaves) + "] >> ";
  };
  auto f = read_function(document_with("<< /FunctionType 3 /Domain [0 1] /Functions [" +
                                       repeated(stitching(255), 15) + stitching(last) + "] >>")
                             .object(10));
  return f ? function_count(*f) : 0;
}

// Pairs of a function's `key` (Domain or Range) as read from `pairs` pairs.
std::size_t function_pairs(std::size_t pairs, const std::string& key) {
  auto f = read_function(
      document_with("<< /FunctionType 2 /" + key + " [" + repeated("0 1 ", pairs) + "] /N 1 >>")
          .object(10));
  if (!f) return 0;
  return (key == "Domain" ? f->domain : f->range).size() / 2;
}

struct LimitCase {
  const char* name;
  std::size_t limit;
  // What stays of a fixture one past the limit: the limit's worth for counts that are cut,
  // nothing for structures that are refused whole.
  std::size_t kept_past;
  std::function<std::size_t()> kept_past_limit;  // what was kept from a fixture one past it
  std::function<std::size_t()> kept_at_limit;    // what was kept from a fixture at it
};

TEST(Limits, EachLimitStopsTheWorkItBounds) {
  const std::vector<LimitCase> cases = {
      {"dash entries of a d operator", limits::kMaxDashEntries, limits::kMaxDashEntries,
       [] {
         return run_content(
                    "[" + repeated("1 ", limits::kMaxDashEntries + 1) + "] 0 d 0 0 m 5 5 l S", "",
                    {})
             .dash_entries;
       },
       [] {
         return run_content("[" + repeated("1 ", limits::kMaxDashEntries) + "] 0 d 0 0 m 5 5 l S",
                            "", {})
             .dash_entries;
       }},
      {"forms drawn inside each other", limits::kMaxFormDepth, limits::kMaxFormDepth,
       [] {
         return run_content("/F Do", "/XObject << /F 10 0 R >>",
                            {{10,
                              "/Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /F 10 "
                              "0 R >> >>",
                              "0 0 5 5 re f /F Do"}})
             .draws;
       },
       [] {
         // A chain of exactly kMaxFormDepth forms, the last drawing nothing further.
         std::vector<std::tuple<int, std::string, std::string>> forms;
         for (std::size_t i = 0; i < limits::kMaxFormDepth; ++i) {
           const bool last = i + 1 == limits::kMaxFormDepth;
           forms.emplace_back(10 + static_cast<int>(i),
                              "/Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /F " +
                                  std::to_string(11 + i) + " 0 R >> >>",
                              last ? "0 0 5 5 re f" : "0 0 5 5 re f /F Do");
         }
         return run_content("/F Do", "/XObject << /F 10 0 R >>", forms).draws;
       }},
      {"colorants of a DeviceN space", limits::kMaxColorComponents, 0,
       [] {
         auto space = read_color_space(
             document_with("[/DeviceN [" + repeated("/C ", limits::kMaxColorComponents + 1) +
                           "] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]")
                 .object(10));
         return space ? space->colorant_names.size() : 0;
       },
       [] {
         auto space = read_color_space(
             document_with("[/DeviceN [" + repeated("/C ", limits::kMaxColorComponents) +
                           "] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]")
                 .object(10));
         return space ? space->colorant_names.size() : 0;
       }},
      {"nesting of colour spaces", limits::kMaxColorSpaceDepth, 0,
       [] {
         return indexed_depth(read_color_space(
             document_with(nested_indexed(limits::kMaxColorSpaceDepth + 1)).object(10)));
       },
       [] {
         return indexed_depth(read_color_space(
             document_with(nested_indexed(limits::kMaxColorSpaceDepth)).object(10)));
       }},
      {"nesting of stitching functions", limits::kMaxFunctionDepth, 0,
       [] {
         return stitching_depth(read_function(
             document_with(nested_stitching(limits::kMaxFunctionDepth + 1)).object(10)));
       },
       [] {
         return stitching_depth(
             read_function(document_with(nested_stitching(limits::kMaxFunctionDepth)).object(10)));
       }},
      {"functions of one stitching function", limits::kMaxStitchedFunctions,
       limits::kMaxStitchedFunctions,
       [] {
         auto f = read_function(document_with("<< /FunctionType 3 /Domain [0 1] /Functions [" +
                                              repeated("<< /FunctionType 2 /Domain [0 1] /N 1 >> ",
                                                       limits::kMaxStitchedFunctions + 1) +
                                              "] >>")
                                    .object(10));
         return f ? std::get<StitchingFunctionDescription>(f->data).functions.size() : 0;
       },
       [] {
         auto f = read_function(document_with("<< /FunctionType 3 /Domain [0 1] /Functions [" +
                                              repeated("<< /FunctionType 2 /Domain [0 1] /N 1 >> ",
                                                       limits::kMaxStitchedFunctions) +
                                              "] >>")
                                    .object(10));
         return f ? std::get<StitchingFunctionDescription>(f->data).functions.size() : 0;
       }},
      {"functions read for one function", limits::kMaxFunctionsPerRead, 0,
       [] { return functions_read(255); }, [] { return functions_read(254); }},
      {"inputs of a function (Domain pairs)", limits::kMaxFunctionInputs,
       limits::kMaxFunctionInputs,
       [] { return function_pairs(limits::kMaxFunctionInputs + 1, "Domain"); },
       [] { return function_pairs(limits::kMaxFunctionInputs, "Domain"); }},
      {"outputs of a function (Range pairs)", limits::kMaxFunctionOutputs,
       limits::kMaxFunctionOutputs,
       [] { return function_pairs(limits::kMaxFunctionOutputs + 1, "Range"); },
       [] { return function_pairs(limits::kMaxFunctionOutputs, "Range"); }},
      {"depth of the page tree", limits::kMaxPageTreeDepth, 0,
       [] { return page_depth(limits::kMaxPageTreeDepth + 1); },
       [] { return page_depth(limits::kMaxPageTreeDepth); }},
      // The page's own graphics state is the first level: the limit's worth of levels takes
      // one q fewer.
      {"graphics-state save levels", limits::kMaxGraphicsStateDepth, limits::kMaxGraphicsStateDepth,
       [] { return graphics_state_levels(limits::kMaxGraphicsStateDepth); },
       [] { return graphics_state_levels(limits::kMaxGraphicsStateDepth - 1); }},
      {"marked-content nesting", limits::kMaxMarkedContentDepth, limits::kMaxMarkedContentDepth,
       [] { return tracked_marked_content(limits::kMaxMarkedContentDepth + 1); },
       [] { return tracked_marked_content(limits::kMaxMarkedContentDepth); }},
      {"nesting of a visibility expression", limits::kMaxVisibilityExpressionDepth, 0,
       [] { return hiding_expression_depth(limits::kMaxVisibilityExpressionDepth + 1); },
       [] { return hiding_expression_depth(limits::kMaxVisibilityExpressionDepth); }},
      {"forms drawn by one page", limits::kMaxFormInvocations, limits::kMaxFormInvocations,
       [] { return static_cast<std::size_t>(forms_drawn(1)); },
       [] { return static_cast<std::size_t>(forms_drawn(0)); }},
      {"drawing calls before forms stop", limits::kMaxDrawingCallsForForms,
       limits::kMaxDrawingCallsForForms, [] { return draws_through_forms(1); },
       [] { return draws_through_forms(0); }},
      {"nesting of a font's identity", limits::kMaxFontIdentityDepth, 0,
       [] { return font_difference_depth(limits::kMaxFontIdentityDepth + 1); },
       [] { return font_difference_depth(limits::kMaxFontIdentityDepth); }},
      {"warning texts kept by a sink", limits::kMaxWarningsKept, limits::kMaxWarningsKept,
       [] { return warnings_kept(limits::kMaxWarningsKept + 1); },
       [] { return warnings_kept(limits::kMaxWarningsKept); }},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kept_at_limit(), c.limit);
    EXPECT_EQ(c.kept_past_limit(), c.kept_past);
  }
}

}  // namespace
}  // namespace tunsel::platform::pdf
