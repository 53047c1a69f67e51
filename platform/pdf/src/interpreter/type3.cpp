// Type 3 glyph procedures of the interpreter.
#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/pdf/interpreter.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}
bool is_delimiter(unsigned char c) {
  return is_space(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' ||
         c == '{' || c == '}' || c == '/' || c == '%';
}

// True when the first of d0 and d1 in the content is d0 (a coloured glyph); false for d1 and
// for content with neither. Strings and comments are skipped so that their text is no
// operator.
bool first_metrics_operator_is_d0(const std::vector<std::uint8_t>& data) {
  std::size_t i = 0;
  const std::size_t n = data.size();
  while (i < n) {
    const unsigned char c = data[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
    } else if (c == '(') {
      int depth = 0;
      for (; i < n; ++i) {
        if (data[i] == '\\') {
          ++i;
        } else if (data[i] == '(') {
          ++depth;
        } else if (data[i] == ')' && --depth == 0) {
          ++i;
          break;
        }
      }
    } else if (c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
      ++i;
    } else {
      const std::size_t start = i;
      ++i;
      while (i < n && !is_delimiter(data[i])) ++i;
      const std::string_view token(reinterpret_cast<const char*>(data.data() + start), i - start);
      if (token == "d0") return true;
      if (token == "d1") return false;
    }
  }
  return false;
}

}  // namespace

const LoadedFont::Type3Glyph& LoadedFont::type3_glyph(std::uint32_t code) const {
  static const Type3Glyph none;
  if (!type3_ || code > 255) return none;
  if (!type3_table_) {
    // The names of every code at once: Differences is read once per font, however often and
    // however deeply its glyphs are shown.
    auto table = std::make_unique<Type3Table>();
    const Object differences = dict_.get("Encoding").get("Differences");
    const std::size_t n = std::min(differences.size(), limits::kMaxTextArrayElements);
    std::int64_t next = -1;
    for (std::size_t i = 0; i < n; ++i) {
      const Object item = differences.at(i);
      if (auto start = item.as_int()) {
        next = *start;
      } else if (auto name = item.as_name()) {
        if (next >= 0 && next <= 255)
          table->names[static_cast<std::size_t>(next)] = std::move(name);
        if (next >= 0) ++next;
      }
    }
    type3_table_ = std::move(table);
  }
  std::optional<Type3Glyph>& slot = type3_table_->glyphs[code];
  if (!slot) {
    Type3Glyph glyph;
    if (const auto& name = type3_table_->names[code]) {
      Object stream = dict_.get("CharProcs").get(*name);
      if (stream.is_stream()) {
        // A procedure that does not decode within the cap (a decompression bomb) is not run.
        if (auto data = stream.decode_stream(limits::kMaxGlyphProcedureBytes)) {
          glyph.coloured = first_metrics_operator_is_d0(*data);
          glyph.bytes = data->size();
          glyph.stream = std::move(stream);
        }
      }
    }
    slot = std::move(glyph);
  }
  return *slot;
}

std::optional<Type3Procedure> Interpreter::type3_procedure(const ShownGlyph& glyph,
                                                           const Object& show_resources) {
  if (!glyph.font || !glyph.font->type3()) return std::nullopt;
  const LoadedFont::Type3Glyph& found = glyph.font->type3_glyph(glyph.code);
  if (found.stream.is_null()) return std::nullopt;
  const Object& font = glyph.font->dict();
  Type3Procedure procedure;
  Object own = found.stream.get("Resources");
  if (own.is_dict()) {
    procedure.resources = own;
  } else if (Object font_resources = font.get("Resources"); font_resources.is_dict()) {
    procedure.resources = font_resources;
  } else {
    procedure.resources = show_resources;
  }
  procedure.stream = found.stream;
  procedure.coloured = found.coloured;
  procedure.bytes = found.bytes;
  return procedure;
}

void Interpreter::run_type3_procedure(const Type3Procedure& procedure, const ShownGlyph& glyph,
                                      ContentDevice& device) {
  // A procedure is nested content like a form: once the page's work budget is spent, no
  // further procedure runs (one procedure of many drawing calls shown many times would
  // otherwise multiply the items without end).
  if (!draws_more_forms()) return;
  const Affine scale{1000, 0, 0, 1000, 0, 0};
  const Affine ctm =
      compose(scale, compose(glyph.font->font_matrix(), compose(glyph.transform, state().ctm)));
  const Rect bounds = clip_bounds_.empty() ? Rect{0, 0, 1, 1} : clip_bounds_.back();
  Interpreter nested(document_, device, ctm, bounds, settings_);
  GraphicsState& gs = nested.mutable_state();
  gs = state();
  gs.ctm = ctm;
  gs.text = TextState{};
  // The procedure counts as one more level of nested content and shares this interpreter's
  // work budgets, so glyphs showing glyphs cannot multiply the work.
  nested.form_depth_ = form_depth_ + 1;
  nested.forms_drawn_ = forms_drawn_;
  nested.drawing_calls_ = drawing_calls_;
  nested.budget_exceeded_ = budget_exceeded_;
  // The fonts loaded so far serve the procedure too (this interpreter waits meanwhile), so a
  // glyph showing glyphs loads each font and reads each procedure once, not once per level.
  nested.fonts_ = std::move(fonts_);
  (void)nested.run_contents(procedure.stream, procedure.resources);
  fonts_ = std::move(nested.fonts_);
  operations_ += nested.operations_;  // the procedure's operators count as this content's
  forms_drawn_ = nested.forms_drawn_;
  drawing_calls_ = nested.drawing_calls_;
  budget_exceeded_ = budget_exceeded_ || nested.budget_exceeded_;
}

}  // namespace tunsel::platform::pdf
