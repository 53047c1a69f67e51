// Text objects in text-to-curves mode: glyphs become filled and stroked outlines, Type 3
// glyphs forms drawn with their glyph matrix, text clips clipping paths; text painted under
// text knockout is wrapped in a knockout group so that overlapping glyphs do not darken each
// other, unless every glyph paints opaquely, where the group would change nothing.
#include <algorithm>
#include <cmath>
#include <limits>

#include "fix/glyph_box.h"
#include "fix/stream_rewriter.h"
#include "fix/stream_rewriting.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_errors.h"
#include "tunsel-pdf/content/path_operations.h"
#include "tunsel-pdf/content/resource_entries.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/fix/width_rule.h"

namespace tunsel::pdf::fix {
namespace {

using platform::pdf::GlyphRecord;
using platform::pdf::Object;
using platform::pdf::TextRenderMode;

bool visible(TextRenderMode mode) {
  return (static_cast<int>(mode) & 3) != 3;  // without the clip bit, not invisible
}

// A space's outline is a bare move-to (and close): painted, it would be a degenerate fill that
// checks downstream count as a hairline, so it is written as nothing, like an invisible glyph.
bool has_segment(const Path& outline) {
  for (const PathVerb verb : outline.verbs) {
    if (verb != PathVerb::MoveTo && verb != PathVerb::Close) return true;
  }
  return false;
}

const char* painting_operator(TextRenderMode mode) {
  switch (static_cast<int>(mode) & 3) {
    case 0: return "f";
    case 1: return "S";
    case 2: return "B";
    default: return nullptr;
  }
}

// Glyphs painted opaquely, in the Normal blend mode, without soft mask or overprint, look the
// same in a knockout group as without one: each covers what is below it either way.
bool paints_opaquely(const platform::pdf::GraphicsState& gs) {
  return gs.fill_alpha == 1 && gs.stroke_alpha == 1 &&
         gs.blend_mode == platform::pdf::BlendMode::Normal && !gs.soft_mask && !gs.overprint_fill &&
         !gs.overprint_stroke;
}

// Decimal places that keep an outline within 0.005 pt of where the glyph lies on the page:
// finer digits only make the file larger and slower to read. The outline is in user space,
// which `ctm` scales by at most its largest scale factor.
int outline_places(const Affine& ctm) {
  const double scale = std::sqrt(largest_scale_squared(ctm));
  if (!std::isfinite(scale) || !(scale > 0)) return 9;
  const double places = std::ceil(2 + std::log10(scale));
  return static_cast<int>(std::clamp(places, 0.0, 9.0));
}

std::optional<Affine> inverse(const Affine& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (!(std::abs(det) > std::numeric_limits<double>::min())) return std::nullopt;
  return Affine{m.d / det,
                -m.b / det,
                -m.c / det,
                m.a / det,
                (m.c * m.f - m.d * m.e) / det,
                (m.b * m.e - m.a * m.f) / det};
}

ContentObject real_array(std::initializer_list<double> values) {
  ContentArray array;
  for (const double v : values) array.push_back(content_real(static_cast<float>(v)));
  return ContentObject{std::move(array)};
}

}  // namespace

EditResult<void> StreamRewriter::begin_text() {
  if (text_.open) return edit_failure("unsupported-content", "Nested PDF text objects.");
  text_.open = true;
  text_.painted = false;
  text_.opaque = true;
  text_.buffer.clear();
  text_.state_operations.clear();
  text_.parameters_at_bt = parameters_;
  text_.ctm_at_bt = interpreter_.state().ctm;
  text_.knockout_at_bt = interpreter_.state().text_knockout;
  return {};
}

void StreamRewriter::add_bounds(const Rect& box) {
  const auto& gs = interpreter_.state();
  const auto back = inverse(text_.ctm_at_bt);
  if (!back) return;
  const Affine to_bt = compose(gs.ctm, *back);
  const Rect mapped = transform_rect(box, to_bt);
  const double margin = 1 + static_cast<double>(gs.stroke_style.line_width) *
                                std::sqrt(largest_scale_squared(to_bt)) *
                                std::max(1.0, static_cast<double>(gs.stroke_style.miter_limit));
  const double x0 = mapped.x0 - margin, y0 = mapped.y0 - margin;
  const double x1 = mapped.x1 + margin, y1 = mapped.y1 + margin;
  if (!text_.painted) {
    text_.painted = true;
    text_.x0 = x0, text_.y0 = y0, text_.x1 = x1, text_.y1 = y1;
    return;
  }
  // A value that is not a number never replaces the stored one.
  if (x0 < text_.x0) text_.x0 = x0;
  if (y0 < text_.y0) text_.y0 = y0;
  if (x1 > text_.x1) text_.x1 = x1;
  if (y1 > text_.y1) text_.y1 = y1;
}

EditResult<void> StreamRewriter::show_text(std::size_t index) {
  if (device_.text_runs == 0) {
    bool shows_text = false;
    for (const Operand& operand : in_.operands(index)) {
      if (operand.kind == OperandKind::String && operand.size > 0) shows_text = true;
      for (const Operand& element : in_.elements(operand)) {
        if (element.kind == OperandKind::String && element.size > 0) shows_text = true;
      }
    }
    if (shows_text) {
      return edit_failure("font-unavailable",
                          "A text run has no usable glyph outlines. Embed the original font "
                          "before converting text to curves.");
    }
  }
  ContentOperationList& glyph_ops = text_.buffer;
  const bool open = text_.open;
  for (const GlyphRecord& glyph : device_.glyphs) {
    ++context_.page.glyphs_outlined;
    if (!glyph.type3) {
      if (!visible(glyph.mode) || !open || !has_segment(glyph.outline)) continue;
      // Drawn from its own first point, the outline's coordinates stay small and short, and a
      // filled one in whole units of its last place, which a reader takes in faster than
      // decimals; a stroked one keeps its units, so that widths and dashes stay as they are.
      // Neither matrix changes where a pattern lies.
      const int places = outline_places(interpreter_.state().ctm);
      const Point origin = rounded_point(glyph.outline.points.front(), places);
      const bool filled_only = (static_cast<int>(glyph.mode) & 3) == 0;
      const double unit = filled_only ? std::pow(10.0, -places) : 1;
      glyph_ops.finish_operation("q");
      append_real_operation(glyph_ops, "cm", {unit, 0, 0, unit, origin.x, origin.y});
      append_path_operations(glyph_ops, glyph.outline, places, origin,
                             filled_only ? PlaceForm::Units : PlaceForm::Decimals);
      glyph_ops.finish_operation(painting_operator(glyph.mode));
      glyph_ops.finish_operation("Q");
      if (auto box = control_box(glyph.outline)) add_bounds(*box);
      text_.opaque = text_.opaque && paints_opaquely(interpreter_.state());
      continue;
    }
    if (static_cast<int>(glyph.mode) >= 4) {
      return edit_failure("unsupported-text-clip",
                          "Type 3 glyphs used as text clips cannot be outlined safely.");
    }
    if (glyph.mode == TextRenderMode::Invisible || !open) continue;
    if (auto written = type3_glyph_form(glyph, glyph_ops); !written) return written;
    // A glyph procedure may paint transparently of its own accord: its text keeps the group.
    text_.opaque = false;
  }
  if (!open) {
    return edit_failure("unsupported-content", "Text painting occurs outside a text object.");
  }
  return {};
}

EditResult<void> StreamRewriter::type3_glyph_form(const GlyphRecord& glyph,
                                                  ContentOperationList& sink) {
  if (!glyph.procedure) {
    return std::unexpected(unsupported_font_error("A Type 3 glyph has no glyph procedure."));
  }
  const Object procedure = context_.source.reference(*glyph.procedure);
  auto checked = get_object_checked(context_.source, procedure);
  if (!checked) return std::unexpected(unsupported_font_error(checked.error().message));
  if (!checked->is_stream()) {
    return std::unexpected(
        unsupported_font_error(type_mismatch_error("Stream", object_type_name(*checked)).message));
  }
  // Resources: the procedure's own, the font's, or those in force.
  Object font;
  if (glyph.font) font = context_.source.reference(*glyph.font);
  auto resources = own_resources(context_, font, resources_);
  if (!resources) return std::unexpected(resources.error());
  auto procedure_resources = own_resources(context_, *checked, std::move(*resources));
  if (!procedure_resources) return std::unexpected(procedure_resources.error());
  const Object interpreter_resources =
      own_interpreter_resources(*checked, own_interpreter_resources(font, interpreter_resources_));
  // The glyph's d1 box is read from the procedure as written (d1 itself is not kept).
  auto original = decoded_stream_content(*checked, context_.decode_budget);
  if (!original) return std::unexpected(original.error());
  const auto& gs = interpreter_.state();
  DrawState state{compose(glyph.glyph_matrix, gs.ctm), gs.stroke_style.line_width,
                  gs.stroke_style.miter_limit, parameters_};
  auto rewritten = rewrite_stream_in_state(context_, *checked, std::move(*procedure_resources),
                                           interpreter_resources, interpreter_, std::move(state));
  if (!rewritten) return std::unexpected(rewritten.error());
  const Rect box = glyph_box(
      glyph.font_bbox,
      std::string_view(reinterpret_cast<const char*>(original->data()), original->size()));
  ContentDict form{{"Type", content_name("XObject")},
                   {"Subtype", content_name("Form")},
                   {"BBox", real_array({box.x0, box.y0, box.x1, box.y1})},
                   {"Resources", ContentObject{std::move(rewritten->resources)}}};
  auto number = add_plain_stream(context_, form, rewritten->content);
  if (!number) return std::unexpected(number.error());
  auto name = add_reference("XObject", *number);
  if (!name) return std::unexpected(name.error());
  const Affine& m = glyph.glyph_matrix;
  sink.finish_operation("q");
  append_real_operation(sink, "cm", {m.a, m.b, m.c, m.d, m.e, m.f});
  sink.add_name(*name);
  sink.finish_operation("Do");
  sink.finish_operation("Q");
  add_bounds(transform_rect(box, m));
  return {};
}

EditResult<void> StreamRewriter::end_text() {
  if (!text_.open) return std::unexpected(unbalanced_text_object_error());
  text_.open = false;
  if (text_.painted && text_.knockout_at_bt && !text_.opaque) {
    const ContentReference own =
        context_.resources.add_object(ContentObject{text_.parameters_at_bt});
    auto own_name = add_reference("ExtGState", own.number);
    if (!own_name) return std::unexpected(own_name.error());
    const ContentReference neutral =
        context_.resources.add_object(ContentObject{neutral_extgstate()});
    auto neutral_name = add_reference("ExtGState", neutral.number);
    if (!neutral_name) return std::unexpected(neutral_name.error());
    ContentOperationList group;
    group.add_name(*own_name);
    group.finish_operation("gs");
    for (std::size_t i = 0; i < text_.buffer.size(); ++i) group.append_operation(text_.buffer, i);
    ContentDict group_resources = resources_;
    if (auto kept = rewrite_text_resources(context_.resources, group_resources, group); !kept)
      return std::unexpected(kept.error());
    auto encoded = encode_content_operations(group);
    if (!encoded) return std::unexpected(pdf_write_failed_error(encoded.error().message));
    ContentDict form{{"Type", content_name("XObject")},
                     {"Subtype", content_name("Form")},
                     {"BBox", real_array({text_.x0, text_.y0, text_.x1, text_.y1})},
                     {"Resources", ContentObject{std::move(group_resources)}},
                     {"Group", ContentObject{ContentDict{{"S", content_name("Transparency")},
                                                         {"I", ContentObject{false}},
                                                         {"K", ContentObject{true}}}}}};
    auto number = add_plain_stream(context_, form, *encoded);
    if (!number) return std::unexpected(number.error());
    auto form_name = add_reference("XObject", *number);
    if (!form_name) return std::unexpected(form_name.error());
    out_.finish_operation("q");
    out_.add_name(*neutral_name);
    out_.finish_operation("gs");
    out_.add_name(*form_name);
    out_.finish_operation("Do");
    out_.finish_operation("Q");
    for (std::size_t i = 0; i < text_.state_operations.size(); ++i)
      out_.append_operation(text_.state_operations, i);
  } else {
    for (std::size_t i = 0; i < text_.buffer.size(); ++i) out_.append_operation(text_.buffer, i);
  }
  // Text clips limit what is painted after the text object.
  for (const platform::pdf::ClipRecord& clip : device_.clips) {
    const auto back = inverse(interpreter_.state().ctm);
    if (!back) {
      return edit_failure("singular-transform",
                          "Cannot preserve a text clip under a singular transform.");
    }
    append_path_operations(out_, transform_path(clip.path, *back));
    out_.finish_operation(clip.fill_rule == FillRule::EvenOdd ? "W*" : "W");
    out_.finish_operation("n");
  }
  return {};
}

}  // namespace tunsel::pdf::fix
