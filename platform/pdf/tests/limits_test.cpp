// Each limit of the PDF layer with the smallest fixture that reaches it: one row per limit,
// the count the reader or interpreter kept just past the limit, and the limit itself.
#include "platform/pdf/limits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pdf/color_space.h"
#include "platform/pdf/function.h"
#include "platform/pdf/interpreter.h"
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

// Counts the draws of a page and the dash entries of the last stroke.
struct CountingDevice : ContentDevice {
  std::size_t draws = 0;
  std::size_t dash_entries = 0;
  void draw_path(const DrawPath& d) override {
    ++draws;
    if (d.stroke_style) dash_entries = d.stroke_style->dash.size();
  }
};

CountingDevice run_content(const std::string& content, const std::string& resources,
                           const std::vector<std::tuple<int, std::string, std::string>>& streams) {
  PdfBuilder b = PdfBuilder::with_pages(
      {"/MediaBox [0 0 10 10] /Contents 9 0 R /Resources << " + resources + " >>"});
  b.stream(9, "", content);
  for (const auto& [n, dict, data] : streams) b.stream(n, dict, data);
  auto doc = Document::open_bytes(b.bytes());
  EXPECT_TRUE(doc);
  CountingDevice device;
  Interpreter interp(*doc, device, Affine{}, Rect{0, 0, 10, 10}, {});
  EXPECT_TRUE(interp.run_page(*doc->page(0)));
  return device;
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
         return run_content("[" + repeated("1 ", limits::kMaxDashEntries + 1) +
                                "] 0 d 0 0 m 5 5 l S", "", {})
             .dash_entries;
       },
       [] {
         return run_content("[" + repeated("1 ", limits::kMaxDashEntries) +
                                "] 0 d 0 0 m 5 5 l S", "", {})
             .dash_entries;
       }},
      {"forms drawn inside each other", limits::kMaxFormDepth, limits::kMaxFormDepth,
       [] {
         return run_content("/F Do", "/XObject << /F 10 0 R >>",
                            {{10, "/Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /F 10 "
                                  "0 R >> >>",
                              "0 0 5 5 re f /F Do"}})
             .draws;
       },
       [] {
         // A chain of exactly kMaxFormDepth forms, the last drawing nothing further.
         std::vector<std::tuple<int, std::string, std::string>> forms;
         for (std::size_t i = 0; i < limits::kMaxFormDepth; ++i) {
           const bool last = i + 1 == limits::kMaxFormDepth;
           forms.emplace_back(
               10 + static_cast<int>(i),
               "/Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /F " +
                   std::to_string(11 + i) + " 0 R >> >>",
               last ? "0 0 5 5 re f" : "0 0 5 5 re f /F Do");
         }
         return run_content("/F Do", "/XObject << /F 10 0 R >>", forms).draws;
       }},
      {"colorants of a DeviceN space", limits::kMaxColorComponents, 0,
       [] {
         auto space = read_color_space(document_with(
             "[/DeviceN [" + repeated("/C ", limits::kMaxColorComponents + 1) +
             "] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]").object(10));
         return space ? space->colorant_names.size() : 0;
       },
       [] {
         auto space = read_color_space(document_with(
             "[/DeviceN [" + repeated("/C ", limits::kMaxColorComponents) +
             "] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]").object(10));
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
         return stitching_depth(read_function(
             document_with(nested_stitching(limits::kMaxFunctionDepth)).object(10)));
       }},
      {"functions of one stitching function", limits::kMaxStitchedFunctions, limits::kMaxStitchedFunctions,
       [] {
         auto f = read_function(document_with(
             "<< /FunctionType 3 /Domain [0 1] /Functions [" +
             repeated("<< /FunctionType 2 /Domain [0 1] /N 1 >> ",
                      limits::kMaxStitchedFunctions + 1) +
             "] >>").object(10));
         return f ? std::get<StitchingFunctionDescription>(f->data).functions.size() : 0;
       },
       [] {
         auto f = read_function(document_with(
             "<< /FunctionType 3 /Domain [0 1] /Functions [" +
             repeated("<< /FunctionType 2 /Domain [0 1] /N 1 >> ",
                      limits::kMaxStitchedFunctions) +
             "] >>").object(10));
         return f ? std::get<StitchingFunctionDescription>(f->data).functions.size() : 0;
       }},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kept_at_limit(), c.limit);
    EXPECT_EQ(c.kept_past_limit(), c.kept_past);
  }
}

}  // namespace
}  // namespace tunsel::platform::pdf
