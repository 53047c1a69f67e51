// Type 3 glyph procedures of the interpreter.
#include "platform/pdf/interpreter.h"

#include <algorithm>
#include <string_view>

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

// The glyph name that a Type 3 font's Differences give to `code`.
std::optional<std::string> glyph_name(const Object& font_dict, std::uint32_t code) {
  const Object differences = font_dict.get("Encoding").get("Differences");
  const std::size_t n = std::min(differences.size(), limits::kMaxTextArrayElements);
  std::int64_t next = -1;
  std::optional<std::string> found;
  for (std::size_t i = 0; i < n; ++i) {
    const Object item = differences.at(i);
    if (auto start = item.as_int()) {
      next = *start;
    } else if (auto name = item.as_name()) {
      if (next == static_cast<std::int64_t>(code)) found = std::move(name);
      if (next >= 0) ++next;
    }
  }
  return found;
}

}  // namespace

std::optional<Type3Procedure> Interpreter::type3_procedure(const ShownGlyph& glyph,
                                                           const Object& show_resources) {
  if (!glyph.font || !glyph.font->type3()) return std::nullopt;
  const Object& font = glyph.font->dict();
  auto name = glyph_name(font, glyph.code);
  if (!name) return std::nullopt;
  Object stream = font.get("CharProcs").get(*name);
  if (!stream.is_stream()) return std::nullopt;
  Type3Procedure procedure;
  Object own = stream.get("Resources");
  if (own.is_dict()) {
    procedure.resources = own;
  } else if (Object font_resources = font.get("Resources"); font_resources.is_dict()) {
    procedure.resources = font_resources;
  } else {
    procedure.resources = show_resources;
  }
  const void* key = stream.resolve().identity();
  auto it = procedure_coloured_.find(key);
  if (it == procedure_coloured_.end()) {
    auto data = stream.decode_stream(limits::kMaxGlyphProcedureBytes);
    it = procedure_coloured_.emplace(key, data && first_metrics_operator_is_d0(*data)).first;
  }
  procedure.coloured = it->second;
  procedure.stream = std::move(stream);
  return procedure;
}

void Interpreter::run_type3_procedure(const Type3Procedure& procedure, const ShownGlyph& glyph,
                                      ContentDevice& device) {
  // A procedure is nested content like a form: once the page's work budget is spent, no
  // further procedure runs (one procedure of many drawing calls shown many times would
  // otherwise multiply the items without end).
  if (!draws_more_forms()) return;
  const PdfMatrix scale{1000, 0, 0, 1000, 0, 0};
  const PdfMatrix ctm =
      concat(scale, concat(glyph.font->font_matrix(), concat(glyph.transform, state().ctm)));
  const PdfRect bounds = clip_bounds_.empty() ? PdfRect{0, 0, 1, 1} : clip_bounds_.back();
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
  (void)nested.run_contents(procedure.stream, procedure.resources);
  forms_drawn_ = nested.forms_drawn_;
  drawing_calls_ = nested.drawing_calls_;
  budget_exceeded_ = budget_exceeded_ || nested.budget_exceeded_;
}

}  // namespace tunsel::platform::pdf
