/*
 * Takes chosen cut lines out of page content, and reads chosen cut lines from a page for placing
 * on a sheet. Both find a path by its id, which is built from the page, the chain of form drawings
 * that leads to it and the position of its painting operator. Removal rewrites the content and
 * gives each affected form drawing its own stripped copy, so the original forms stay as they were.
 * Reading goes through the shared die-line walk and moves the found segments by the given
 * placement.
 */
#include "tunsel-pdf/impose/sticker/cut_line_removal.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "impose/sticker/die_line_pages.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/cut_line_removal.h"

namespace tunsel::pdf::impose {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

namespace {

using Selection = std::unordered_set<std::string_view>;

// What all levels of one removal share. It holds references, so the document and the selection
// must outlive it; the walk keeps one budget and the record of entered forms across the recursion.
struct Removal {
  EditDocument& doc;
  DieLineWalk walk;
  const Selection& selected;
  std::uint32_t page;
};

// Tells whether a form drawing holds a selected path at some depth. Drawings that don't are kept
// as they are, without a copy.
bool selects_under(const Selection& selected, std::string_view form_prefix) {
  // The prefix with its separator: "…@1" must not claim the paths of "…@12".
  return std::ranges::any_of(selected, [&](std::string_view id) {
    // The length test comes first, as it keeps the look at the separator within the id.
    return id.size() > form_prefix.size() && id.starts_with(form_prefix) &&
           id[form_prefix.size()] == '-';
  });
}

bool is_path_construction(std::string_view op) {
  return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re";
}

// The operator that paints what is left of a selected path: its fill, or nothing.
std::optional<std::string_view> unstroked_paint(std::string_view op) {
  // "b" also closes the path, but a fill closes open subpaths by itself, so no "h" is needed. The
  // starred forms below keep the even-odd rule.
  if (op == "B" || op == "b") return "f";
  if (op == "B*" || op == "b*") return "f*";
  // "n" ends the path without painting. Dropping the operator would leave the path open for the
  // next one and lose a clip set by "W".
  if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "n") return "n";
  return std::nullopt;
}

std::string budget_message(std::uint32_t page) {
  return fmt::format("PDF page {}: die-line walk exceeds its budget", page);
}

// Works in two passes. The first sends each "Do" that leads to a selected path to a stripped copy
// of its form, calling itself for the form's content. The second swaps the painting operators of
// the selected paths at this level. The first pass writes one operation for each one it reads, so
// renaming a form does not shift the positions that the ids count.
std::expected<StrippedContent, std::string> strip_selected(Removal& r, std::string_view content,
                                                           const Object& resources,
                                                           std::string_view prefix,
                                                           std::uint32_t depth) {
  auto parsed = parse_content_operations(content);
  if (!parsed) {
    return std::unexpected("Failed to decode nested PDF content: " + parsed.error().message);
  }
  if (!r.walk.charge_operations(parsed->size())) return std::unexpected(budget_message(r.page));
  const ContentOperationList& ops = *parsed;
  Object xobjects = resolve_object(r.doc, resources.get("XObject")).value_or(r.doc.new_dict());

  ContentOperationList renamed;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    std::optional<std::string> new_name;
    // The page is depth 0, so forms are followed 16 levels deep; a "Do" below that is copied
    // unchanged.
    if (depth < 16 && ops.op(k) == "Do" && !ops.operands(k).empty()) {
      auto name = ops.name(ops.operands(k)[0]);
      auto entry = name ? dictionary_entry(xobjects, *name) : std::nullopt;
      if (entry && entry->is_reference()) {
        // The position k is part of the prefix, so two drawings of the same form have different
        // ids and one can lose its line while the other keeps it.
        const std::string form_prefix = form_id_prefix(prefix, form_name_text(*name), k);
        const ObjectId id = *entry->id();
        // A form that the walk refuses to enter keeps its old "Do". An entered one has to be left
        // again below, so that a later drawing can enter it.
        if (selects_under(r.selected, form_prefix) && r.walk.enter(id)) {
          if (!r.walk.charge_form_drawing()) return std::unexpected(budget_message(r.page));
          const Object stream = r.doc.reference(id);
          auto data =
              stream.is_stream() ? form_content(stream, r.walk.decode_budget()) : std::nullopt;
          if (data) {
            auto own = resolve_object(r.doc, stream.get("Resources"));
            // A form without its own Resources finds its names in those of the content that draws
            // it.
            auto inner = strip_selected(r, *data, own ? *own : resources, form_prefix, depth + 1);
            if (!inner) return std::unexpected(inner.error());
            Object dict = *resolve_object(r.doc, stream);
            // The new stream is given plain bytes, so the old filter entries would make a reader
            // decode them wrongly.
            platform::pdf::remove_entry(dict, "Filter");
            platform::pdf::remove_entry(dict, "DecodeParms");
            // The stripped content may draw renamed forms, which are listed in these resources and
            // not in the form's old ones.
            platform::pdf::set_entry(dict, "Resources", inner->resources);
            const std::string& bytes = inner->content;
            auto added = r.doc.add_stream(
                dict, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                platform::pdf::StreamBytes::Decoded);
            if (!added) return std::unexpected(added.error().message);
            // Fm0 drawn by operation 7 becomes "Fm0__dunvey_7"; the position keeps the copies of
            // two drawings apart.
            new_name = fmt::format("{}__dunvey_{}", *name, k);
            platform::pdf::set_entry(xobjects, *new_name, r.doc.reference(*added));
          }
          r.walk.leave(id);
        }
      }
    }
    if (new_name) {
      renamed.add_name(*new_name);
      auto operands = ops.operands(k);
      for (std::size_t i = 1; i < operands.size(); ++i) renamed.add_operand(ops, operands[i]);
      renamed.finish_operation("Do");
    } else {
      renamed.append_operation(ops, k);
    }
  }
  // A copy of its own: a form without Resources shares those of the content that draws it,
  // which that content changes afterwards.
  auto copied = copy_object(r.doc, resources);
  if (!copied) return std::unexpected(copied.error().message);
  Object out_resources = std::move(*copied);
  if (xobjects.size() > 0) platform::pdf::set_entry(out_resources, "XObject", xobjects);

  auto encoded = encode_content_operations(renamed);
  if (!encoded) {
    return std::unexpected("Failed to encode nested PDF content: " + encoded.error().message);
  }
  auto again = parse_content_operations(*encoded);
  if (!again) {
    return std::unexpected("Failed to decode filtered PDF content: " + again.error().message);
  }

  ContentOperationList result;
  std::vector<std::size_t> held;
  auto flush = [&] {
    for (std::size_t i : held) result.append_operation(*again, i);
    held.clear();
  };
  for (std::size_t i = 0; i < again->size(); ++i) {
    const std::string_view op = again->op(i);
    if (is_path_construction(op)) {
      held.push_back(i);
      continue;
    }
    // The held path operators go out in their old order before the operator that follows them,
    // since a remaining fill needs the path.
    flush();
    auto replacement = unstroked_paint(op);
    // If operation 5 is "B" and the id ending in "-o5" is selected, "f" is written in its place.
    // An operator that paints no path has no replacement and is copied, whatever its id.
    if (replacement && r.selected.contains(fmt::format("{}-o{}", prefix, i))) {
      result.finish_operation(*replacement);
    } else {
      result.append_operation(*again, i);
    }
  }
  flush();
  auto written = encode_content_operations(result);
  if (!written) {
    return std::unexpected("Failed to encode filtered PDF content: " + written.error().message);
  }
  return StrippedContent{std::move(*written), std::move(out_resources)};
}

}  // namespace

// Returns the new content and resources without writing them to the page: the caller has to store
// both together, as the content may use form names found only in these resources. The stripped
// forms are added to the document along the way, so a call that fails late may already have added
// some.
std::expected<StrippedContent, std::string> strip_cut_lines_from_page(
    EditDocument& doc, std::string_view content, const Object& resources, std::uint32_t page,
    std::span<const std::string> selected_ids) {
  const Selection selected(selected_ids.begin(), selected_ids.end());
  // The page's resources are copied before names are added to them; a null object counts as an
  // empty dictionary.
  auto own = copy_object(doc, resources.is_null() ? doc.new_dict() : resources);
  if (!own) return std::unexpected(own.error().message);
  Removal removal{doc, DieLineWalk(doc), selected, page};
  return strip_selected(removal, content, *own, page_id_prefix(page), 0);
}

std::expected<std::vector<CutLinePath>, std::string> read_cut_line_page(
    std::span<const std::uint8_t> bytes, std::span<const std::string> selected_ids,
    std::uint32_t page_number, const CutLinePlacement& placement) {
  if (selected_ids.empty()) return std::vector<CutLinePath>{};
  auto doc = open_die_line_source(bytes);
  if (!doc) return std::unexpected(doc.error());
  // Page 0 is taken as the first page; otherwise pages count from 1.
  const std::uint32_t n = page_number == 0 ? 1 : page_number;
  const auto pages = collect_page_ids(*doc);
  if (n > pages.size()) {
    return std::unexpected(fmt::format("Cut-line source page {} is out of range.", page_number));
  }
  DieLineWalk walk(*doc);
  auto found = get_object_checked(*doc, doc->reference(pages[n - 1]));
  std::optional<Object> page = found ? resolve_object(*doc, *found) : std::nullopt;
  const Selection selected(selected_ids.begin(), selected_ids.end());
  std::vector<CutLinePath> out;
  // A page object that can't be resolved gives an empty list, not an error.
  if (!page) return out;
  auto content = page_content_bytes(walk, *page);
  if (!content)
    return std::unexpected("Failed to decode cut-line page content: " + content.error());
  const Object resources = inherited_page_entry(*doc, *page, "Resources").value_or(doc->new_dict());
  // The frame comes from the placement and not from the page's own boxes, so the paths are
  // measured in the box the caller chose.
  const WalkFrame frame{n, placement.origin, placement.box_width, placement.box_height};
  // Kept in walk order: the page's own paths in painting order, then those of its forms.
  std::vector<CutLinePath> from_forms;
  const PathSink keep = [&](StrokedPath&& path, PathOrigin origin) {
    if (!selected.contains(path.id)) return;
    CutLinePath cut{std::move(path.segments), std::move(path.id), n, placement.cell_width,
                    placement.cell_height};
    for (PathSegment& s : cut.segments) {
      // Only the points that the segment kind uses are moved: three for a curve, none for a close.
      const int points = s.kind == PathSegmentKind::Curve   ? 3
                         : s.kind == PathSegmentKind::Close ? 0
                                                            : 1;
      for (int i = 0; i < points; ++i) {
        // Scales first, then shifts: x = 10 with scale 2 and offset 5 gives 25.
        s.p[i] = {s.p[i].x * placement.scale_x + placement.offset_x,
                  s.p[i].y * placement.scale_y + placement.offset_y};
      }
    }
    (origin == PathOrigin::Page ? out : from_forms).push_back(std::move(cut));
  };
  auto walked = walk_page_content(walk, *content, resources, frame, keep);
  if (!walked) {
    // A budget error goes out with its own text, so that it doesn't read as a decoding failure.
    if (walk.exceeded()) return std::unexpected(walked.error());
    return std::unexpected("Failed to decode cut-line page content: " + walked.error());
  }
  std::move(from_forms.begin(), from_forms.end(), std::back_inserter(out));
  return out;
}

}  // namespace tunsel::pdf::impose
