// `tunsel-dev record FILE --page N [--annots 0|1|2]`: records one page and prints what the
// display list holds.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "output.h"
#include "platform/json/box_object.h"
#include "platform/pdf/warning_sink.h"
#include "tunsel/record.h"
#include "tunsel/record_warning.h"
#include "tunsel/source_document.h"

namespace tunsel::dev {
namespace {

// Records one page of a PDF and condenses the recording into one JSON object. run checks the
// options first, then the file, then opens the document and records the page; a failure in any of
// these ends the command with an error record. count_kinds, text_bounds_json and rect_json shape
// parts of the result, while load_error serves both opening and recording. The names below are
// looked up by the numeric paint kind, so their order must follow the slots that count_kinds
// fills.
constexpr const char* kKindNames[] = {"ink_color",         "all_colorants", "image",
                                      "stencil_mask",      "shading",       "tiling_pattern",
                                      "transparency_group"};

// The whole text must be a number: "3a", "+3" and an empty text give nullopt. A minus sign is
// accepted, so "--page -1" gets past this point and is refused later as a page out of range.
std::optional<long long> parse_int(const std::string& text) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Counts items by paint kind, walking into groups with an explicit stack.
std::array<std::uint64_t, 7> count_kinds(const std::vector<DisplayItem>& items) {
  std::array<std::uint64_t, 7> counts{};
  std::vector<const DisplayItem*> stack;
  // The stack holds pointers into the caller's items, so nothing is copied, and deep nesting grows
  // this vector instead of the call stack. Items come off in no useful order, which does not
  // matter for counting.
  for (const DisplayItem& item : items) stack.push_back(&item);
  while (!stack.empty()) {
    const DisplayItem* item = stack.back();
    stack.pop_back();
    const auto kind = static_cast<std::size_t>(item->paint.kind());
    // A kind beyond the seven slots is left out of the counts, and so out of the total summed from
    // them, but its children would still be visited. A group holding two images adds one to its
    // own kind and two to the images, three in total.
    if (kind < counts.size()) ++counts[kind];
    if (const GroupPaint* group = item->paint.group()) {
      for (const DisplayItem& child : group->items) stack.push_back(&child);
    }
  }
  return counts;
}

// A box that is absent becomes a JSON null, so its key stays in the output.
platform::json::Json rect_json(const std::optional<Box>& r) {
  if (!r) return nullptr;
  return platform::json::box_object(r->x, r->y, r->width, r->height);
}

// Sorts a core error into the command's error codes, falling back to "read-failed" for whatever is
// neither a load error nor a missing page.
cli::CliError load_error(const CoreError& error) {
  const std::string message = error.message();
  if (const auto* load = std::get_if<CoreError::Load>(&error.value)) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It depends on the wording and case of the load text: if that changes, a locked file is
    // reported as "invalid-pdf".
    if (load->text.rfind("Decryption", 0) == 0) {
      return cli_error("encrypted", message,
                       "the file needs a password; save an unprotected copy first");
    }
    return cli_error("invalid-pdf", message);
  }
  if (std::holds_alternative<CoreError::PageMissing>(error.value)) {
    return cli_error("page-range", message);
  }
  return cli_error("read-failed", message);
}

// One entry per font, ordered by font key (32 hex digits, high word first): the union of its
// glyph boxes in page space and the number of glyphs counted.
platform::json::Json text_bounds_json(
    const std::unordered_map<FontKey, FontTextBounds, FontKeyHash>& bounds) {
  // The map has no fixed order, so its entries are gathered in a vector that can be sorted. The
  // pointers refer to values inside the map, which stays unchanged while they are in use.
  std::vector<std::pair<std::string, const FontTextBounds*>> rows;
  for (const auto& [key, b] : bounds) {
    char hex[33];
    // Padding both words to 16 digits makes text order equal to numeric order, high word first. A
    // high word of 1 and a low word of 2 give fifteen zeros, 1, fifteen zeros, 2; the 33rd byte of
    // the buffer holds the terminator.
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(key.hi),
                  static_cast<unsigned long long>(key.lo));
    rows.emplace_back(hex, &b);
  }
  std::sort(rows.begin(), rows.end());
  platform::json::Json out = platform::json::Json::array();
  for (const auto& [key, b] : rows) {
    platform::json::Json e = platform::json::Json::object();
    e["font_key"] = key;
    e["x0"] = b->x0;
    e["y0"] = b->y0;
    e["x1"] = b->x1;
    e["y1"] = b->y1;
    e["glyphs"] = b->glyphs;
    out.push_back(std::move(e));
  }
  return out;
}

int run(std::span<const std::string> args) {
  std::optional<std::string> file;
  std::optional<long long> page;
  RecordOptions options;
  options.annotation_mode = 1;
  bool collect_text = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--collect-text") {
      collect_text = true;
    } else if (a == "--page" || a == "--annots") {
      if (i + 1 >= args.size()) return fail_with(invalid_option(a + " needs a value"));
      auto v = parse_int(args[++i]);
      if (!v) return fail_with(invalid_option(a + " needs a whole number"));
      if (a == "--page") {
        page = *v;
      } else {
        // The range is checked before the cast to 8 bits, which would otherwise turn 256 into a
        // valid-looking 0.
        if (*v < 0 || *v > 2) return fail_with(invalid_option("--annots takes 0, 1 or 2"));
        options.annotation_mode = static_cast<std::uint8_t>(*v);
      }
    } else if (!a.empty() && a[0] == '-') {
      return fail_with(invalid_option("unknown option: " + a));
    } else if (!file) {
      file = a;
    } else {
      return fail_with(invalid_option("record takes one FILE"));
    }
  }
  if (!file) return fail_with(invalid_option("record needs a FILE"));
  if (!page) return fail_with(invalid_option("record needs --page N"));
  // Page 0 or a negative page must stop here, because subtracting 1 and converting to an unsigned
  // index would give a huge number. The upper end is not known until the document is open.
  if (*page < 1) return fail_with(cli_error("page-range", "pages are numbered from 1"));

  std::error_code ec;
  // With an error code passed in, a failed lookup returns false instead of throwing. A folder is
  // reported as "file-not-found" as well.
  if (!std::filesystem::is_regular_file(*file, ec)) {
    return fail_with(cli_error("file-not-found", "file not found: " + *file));
  }
  std::ifstream in(*file, std::ios::binary);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                           std::istreambuf_iterator<char>());
  // The iterators read the buffer directly, so reaching the end of the file is no error here. A
  // file that exists but could not be opened leaves the stream in a failed state and ends as
  // "read-failed".
  if (!in.good() && !in.eof()) return fail_with(cli_error("read-failed", "cannot read " + *file));

  platform::pdf::CollectingWarningSink sink;
  // The sink is in place before the document is opened and stays until run returns. It is declared
  // ahead of the scope so that it outlives it. The warnings printed below come from the recording,
  // not from this sink.
  platform::pdf::ScopedWarningSink scope(sink);
  auto doc = open_document(std::move(bytes));
  if (!doc) return fail_with(load_error(doc.error()));
  const std::size_t index = static_cast<std::size_t>(*page - 1);
  GroupOutcomes outcomes;
  // The outcomes are passed in to be filled during recording and are read back below for the
  // "groups" object.
  auto recorded = record_page_content(*doc, index, options, collect_text, outcomes);
  if (!recorded) return fail_with(load_error(recorded.error()));

  platform::json::Json out = platform::json::Json::object();
  out["width_pt"] = recorded->width_pt;
  out["height_pt"] = recorded->height_pt;
  platform::json::Json colorants = platform::json::Json::array();
  for (const Colorant& c : recorded->colorants.colorants()) colorants.push_back(c.name);
  out["colorants"] = std::move(colorants);
  const auto counts = count_kinds(recorded->display_list.items);
  platform::json::Json item_counts = platform::json::Json::object();
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    // One index serves both arrays, so a new paint kind needs a name in the table and a larger
    // array in count_kinds together.
    item_counts[kKindNames[k]] = counts[k];
    total += counts[k];
  }
  item_counts["total"] = total;
  out["item_counts"] = std::move(item_counts);
  platform::json::Json groups = platform::json::Json::object();
  groups["kept"] = outcomes.kept;
  groups["dissolved"] = outcomes.dissolved;
  groups["passed_to_child"] = outcomes.passed_to_child;
  groups["discarded"] = outcomes.discarded;
  out["groups"] = std::move(groups);
  out["clip_count"] = recorded->display_list.clips.size();
  platform::json::Json warnings = platform::json::Json::array();
  for (RecordWarning w : recorded->warnings.codes())
    warnings.push_back(std::string(code_string(w)));
  out["warnings"] = std::move(warnings);
  if (collect_text) out["text_bounds_by_font"] = text_bounds_json(recorded->text_bounds_by_font);

  // Geometry and boxes are fetched independently after the recording has succeeded. If one of them
  // fails, its keys are left out and the command still succeeds; if both fail, "geometry" is an
  // empty object.
  auto geometry = page_geometry_at(*doc, index);
  auto boxes = read_trim_and_bleed_boxes(*doc, index);
  platform::json::Json g = platform::json::Json::object();
  if (geometry) {
    const Affine& t = geometry->page_transform;
    g["width_pt"] = geometry->width_pt;
    g["height_pt"] = geometry->height_pt;
    g["page_transform"] = platform::json::Json::array({t.a, t.b, t.c, t.d, t.e, t.f});
  }
  if (boxes) {
    g["trim"] = rect_json(boxes->trim);
    g["bleed"] = rect_json(boxes->bleed);
    g["page"] = rect_json(boxes->page);
  }
  out["geometry"] = std::move(g);
  return print_json(out);
}

const CommandRegistration registration{Command{
    "record", "record one page and print what its display list holds",
    "usage: tunsel-dev record FILE --page N [--annots 0|1|2] [--collect-text]\n\n"
    "Records page N (from 1) with annotation mode 0 (none), 1 (printing, the default) or 2\n"
    "(all not hidden) and prints width_pt, height_pt, colorants, item_counts (by paint kind,\n"
    "groups and their children included), groups (how the page's transparency groups closed:\n"
    "kept as group items, dissolved into their parent, passed_to_child when their one child\n"
    "took their opacity, soft mask and blend mode, discarded when they showed nothing),\n"
    "clip_count, warnings and geometry (page size, page_transform, trim, bleed and page\n"
    "boxes in page space). With --collect-text also\n"
    "text_bounds_by_font: per font (font_key) the union of its glyph boxes and its glyph count.\n"
    "Errors: invalid-option, file-not-found, invalid-pdf, encrypted, page-range.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
