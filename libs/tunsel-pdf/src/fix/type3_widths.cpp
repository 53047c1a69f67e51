// Type 3 text in line-width mode: the glyph procedures that a text-showing operation runs are
// rewritten under its state, into a copy of the font that this operation alone selects.
#include <algorithm>
#include <vector>

#include "fix/stream_rewriter.h"
#include "fix/stream_rewriting.h"
#include "tunsel-pdf/content/content_errors.h"
#include "tunsel-pdf/content/resource_entries.h"
#include "tunsel-pdf/edit/object_lookup.h"

namespace tunsel::pdf::fix {
namespace {

using platform::pdf::GlyphRecord;
using platform::pdf::Object;
using platform::pdf::ObjectId;

// Merges `added` into `into`: a category of names name by name, anything else replaced.
EditResult<void> merge_resources(const EditContext& context, ContentDict& into, ContentDict added) {
  // An entry whose value is not a direct dictionary takes the first branch and replaces what
  // `into` had under that key. A category is merged into a fresh dictionary and stored directly,
  // so an existing category held by reference is read but its shared object is left alone. On a
  // clash of names the added value wins.
  for (ContentEntry& entry : added) {
    const ContentDict* names = entry.value.dict();
    if (names == nullptr) {
      set_entry(into, entry.key, std::move(entry.value));
      continue;
    }
    ContentDict category;
    if (const ContentObject* existing = find_entry(into, entry.key)) {
      auto resolved = context.resources.dictionary(*existing);
      if (!resolved) return std::unexpected(resolved.error());
      category = std::move(*resolved);
    }
    for (const ContentEntry& name : *names) set_entry(category, name.key, name.value);
    set_entry(into, entry.key, ContentObject{std::move(category)});
  }
  return {};
}

}  // namespace

// Works on the glyphs the device collected for the operation at `index`; there must be at least
// one, since the first decides which font is copied. Each procedure that ran is rewritten as a new
// stream, the copied font points at those streams, and the operation is written between two font
// selections. The original font object stays as it is, because other text may select it at another
// scale or line width.
EditResult<void> StreamRewriter::type3_line_widths(std::size_t index) {
  const GlyphRecord& first = device_.glyphs.front();
  if (!first.type3 || !first.font) {
    return std::unexpected(
        unsupported_font_error("A Type 3 font has no reusable font dictionary."));
  }
  const ObjectId font_id = *first.font;
  auto font_object = get_object_checked(context_.source, context_.source.reference(font_id));
  if (!font_object) return std::unexpected(unsupported_font_error(font_object.error().message));
  if (!font_object->is_dict() || font_object->is_stream()) {
    return std::unexpected(unsupported_font_error(
        type_mismatch_error("Dictionary", object_type_name(*font_object)).message));
  }
  auto font = stream_dictionary(*font_object);
  if (!font) return std::unexpected(font.error());
  const ContentObject* char_procs_value = find_entry(*font, "CharProcs");
  if (char_procs_value == nullptr) {
    return std::unexpected(unsupported_font_error("key CharProcs not found in the Type 3 font"));
  }
  auto char_procs = context_.resources.dictionary(*char_procs_value);
  if (!char_procs) return std::unexpected(char_procs.error());
  // Without a Resources entry of its own, the font starts from the resources of the stream that
  // shows the text. This dictionary then grows with each rewritten procedure and ends up as the
  // Resources of the copy.
  ContentDict font_resources;
  if (const ContentObject* own = find_entry(*font, "Resources")) {
    auto resolved = context_.resources.dictionary(*own);
    if (!resolved) return std::unexpected(resolved.error());
    font_resources = std::move(*resolved);
  } else {
    font_resources = resources_;
  }
  // Nested like the ordinary resources: the value found for the font is handed on as the outer one
  // for each procedure.
  const Object font_interpreter_resources =
      own_interpreter_resources(*font_object, interpreter_resources_);
  // Procedures already handled. In a run such as "aba" the procedure of "a" is rewritten once,
  // under the matrix of its first glyph.
  std::vector<ObjectId> done;
  const auto& gs = interpreter_.state();
  for (const GlyphRecord& glyph : device_.glyphs) {
    // The check before the loop looked at the first glyph only, so every later one is tested here.
    if (!glyph.type3) {
      return std::unexpected(unsupported_font_error("Mixed font kinds in one text run."));
    }
    if (!glyph.procedure) continue;
    const ObjectId old_id = *glyph.procedure;
    if (std::find(done.begin(), done.end(), old_id) != done.end()) continue;
    done.push_back(old_id);
    const Object procedure = context_.source.reference(old_id);
    auto checked = get_object_checked(context_.source, procedure);
    if (!checked) return std::unexpected(unsupported_font_error(checked.error().message));
    if (!checked->is_stream()) {
      return std::unexpected(unsupported_font_error(
          type_mismatch_error("Stream", object_type_name(*checked)).message));
    }
    // The font resources passed here already hold the names merged from earlier procedures of this
    // run.
    auto procedure_resources = own_resources(context_, *checked, font_resources);
    if (!procedure_resources) return std::unexpected(procedure_resources.error());
    // The glyph matrix is composed with the current transform, so widths inside the procedure are
    // measured at their size on the page. Line width and miter limit come from the state in force
    // when the text is shown, because a glyph procedure inherits them until it sets its own.
    DrawState state{compose(glyph.glyph_matrix, gs.ctm), gs.stroke_style.line_width,
                    gs.stroke_style.miter_limit, neutral_extgstate()};
    auto rewritten =
        rewrite_stream_in_state(context_, *checked, std::move(*procedure_resources),
                                own_interpreter_resources(*checked, font_interpreter_resources),
                                interpreter_, std::move(state));
    if (!rewritten) return std::unexpected(rewritten.error());
    // The rewritten procedure loses its own Resources below, so whatever its content names has to
    // be found in the font's dictionary.
    if (auto merged = merge_resources(context_, font_resources, std::move(rewritten->resources));
        !merged) {
      return merged;
    }
    auto dict = stream_dictionary(*checked);
    if (!dict) return std::unexpected(dict.error());
    remove_entry(*dict, "Resources");
    // Filter, DecodeParms and Length describe the old encoded bytes; kept on a stream of plain
    // content they would make it unreadable.
    remove_entry(*dict, "Filter");
    remove_entry(*dict, "DecodeParms");
    remove_entry(*dict, "Length");
    auto number = add_plain_stream(context_, *dict, rewritten->content);
    if (!number) return std::unexpected(number.error());
    const ContentReference old_ref{old_id.number, static_cast<std::uint16_t>(old_id.generation)};
    // Several glyph names may share one procedure, so the whole table is searched and each
    // matching reference is redirected. Glyphs that this run does not show keep their old
    // procedures.
    for (ContentEntry& entry : *char_procs) {
      if (const auto* ref = std::get_if<ContentReference>(&entry.value.value);
          ref != nullptr && *ref == old_ref) {
        entry.value = ContentObject{ContentReference{*number, 0}};
      }
    }
  }
  set_entry(*font, "CharProcs", ContentObject{std::move(*char_procs)});
  set_entry(*font, "Resources", ContentObject{std::move(font_resources)});
  const ContentReference copy = context_.resources.add_object(ContentObject{std::move(*font)});
  auto copy_name = add_reference("Font", copy.number);
  if (!copy_name) return std::unexpected(copy_name.error());
  // The original font needs a resource name too, so that it can be selected again after the text.
  auto old_name = add_resource_reference(
      resources_, "Font", context_.resources,
      ContentReference{font_id.number, static_cast<std::uint16_t>(font_id.generation)});
  if (!old_name) return std::unexpected(old_name.error());
  const float size = gs.text.size;
  // The output reads: copy and size, Tf, the text operation, original and size, Tf. Tf sets font
  // and size together, so the size is repeated both times. Without the second selection, later
  // text would go on using glyphs rewritten for this operation's state.
  ContentOperationList& target = sink();
  target.add_name(*copy_name);
  target.add_real(size);
  target.finish_operation("Tf");
  write_in_place(index);
  target.add_name(*old_name);
  target.add_real(size);
  target.finish_operation("Tf");
  return {};
}

}  // namespace tunsel::pdf::fix
