// The Tf operator of operations run one at a time: the font is loaded here (the stream parser
// loads it itself otherwise), once per font dictionary, and a font without a program is drawn
// only when the font resolver accepts its substitute.
#include <mupdf/pdf.h>

#include "guard.h"
#include "platform/pdf/interpreter.h"

namespace tunsel::platform::pdf {
namespace {

// The BaseFont without a subset prefix ("ABCDEF+").
std::string_view without_subset_prefix(std::string_view name) {
  if (name.size() > 7 && name[6] == '+') {
    bool prefix = true;
    for (std::size_t i = 0; i < 6; ++i) prefix = prefix && name[i] >= 'A' && name[i] <= 'Z';
    if (prefix) return name.substr(7);
  }
  return name;
}

}  // namespace

SharedFont Interpreter::load_font(const Object& dict) {
  const Object font = dict.resolve();
  if (!font.is_dict()) return nullptr;
  auto& cache = settings_.font_cache ? settings_.font_cache->fonts : fonts_;
  const void* key = font.identity();
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  pdf_font_desc* desc = nullptr;
  pdf_document* doc = static_cast<pdf_document*>(document_.raw());
  pdf_obj* rdb = static_cast<pdf_obj*>(resources().raw());
  pdf_obj* obj = static_cast<pdf_obj*>(font.raw());
  auto loaded = detail::guarded([&](fz_context* ctx) { desc = pdf_load_font(ctx, doc, rdb, obj); });
  SharedFont result;
  if (loaded && desc != nullptr) {
    result = LoadedFont::adopt(desc, font);
    detail::guarded_quiet([&](fz_context* ctx) { pdf_drop_font(ctx, desc); });
  }
  if (!result) {
    if (settings_.warning) settings_.warning(InterpreterWarning::FontUnloadable);
  } else if (!result->type3() && result->program_kind() == FontProgramKind::None &&
             settings_.font_resolver &&
             !settings_.font_resolver(without_subset_prefix(result->base_font()))) {
    result = nullptr;
    if (settings_.warning) settings_.warning(InterpreterWarning::FontNotEmbedded);
  }
  cache.emplace(key, result);
  return result;
}

void Interpreter::select_font(std::string_view name, float size) {
  TextState& text = mutable_state().text;
  text.size = size;
  text.font = load_font(resources().get("Font").get(name));
}

}  // namespace tunsel::platform::pdf
