// The resources that MuPDF's content parser is given, and the colour operators it drops.
//
// The parser loads a colour space itself before it hands CS or cs to the interpreter. When it
// cannot (a DeviceN past its own colorant limit, an alternate space that is the space itself,
// a tint transform it cannot read, a resource that is missing), the operator never arrives,
// and the space before it would stay in force for the colours that follow. Two things keep
// that from happening:
//  - the entries of a ColorSpace dictionary that the parser cannot load are replaced, in a
//    copy of the resources that only the parser sees, by DeviceGray: the operator then
//    arrives with its name, and the interpreter reads the space from the file on its own;
//  - a name that is missing altogether, or a colour operator with more operands than the
//    parser holds, fails inside the parser with an error text. The text marks the next
//    operator, and a colour operator so marked sets a colour that nothing can describe.
#include <algorithm>

#include <mupdf/pdf.h>

#include "guard.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

// The parser's texts for the failures that lose a colour operator.
bool loses_color_operator(std::string_view text) {
  return text.starts_with("cannot find ColorSpace resource") ||
         text.starts_with("cannot find ColorSpace dictionary") || text == "stack overflow";
}

}  // namespace

void Interpreter::ParserErrorWatch::warning(std::string_view text) {
  if (forward_ != nullptr) forward_->warning(text);
}

void Interpreter::ParserErrorWatch::error(std::string_view text) {
  if (loses_color_operator(text)) owner_.color_operator_lost_ = true;
  if (forward_ != nullptr) forward_->error(text);
}

void Interpreter::end_operation() { color_operator_lost_ = false; }

Object Interpreter::parser_resources(const Object& resources) {
  const void* identity = resources.identity();
  if (identity == nullptr) return resources;
  if (auto found = parser_resources_.find(identity); found != parser_resources_.end()) {
    return found->second.for_parser;
  }
  if (parser_resources_.size() >= limits::kMaxParserResourceDictionaries) {
    parser_resources_.clear();
  }

  pdf_obj* raw = static_cast<pdf_obj*>(resources.raw());
  pdf_obj* copy = nullptr;
  detail::guarded_quiet([&](fz_context* ctx) {
    pdf_obj* res = pdf_resolve_indirect(ctx, raw);
    if (!pdf_is_dict(ctx, res)) return;
    pdf_obj* spaces = pdf_dict_get(ctx, res, PDF_NAME(ColorSpace));
    const int n =
        std::min(pdf_dict_len(ctx, spaces), static_cast<int>(limits::kMaxColorSpacesChecked));
    pdf_obj* spaces_copy = nullptr;
    for (int i = 0; i < n; ++i) {
      pdf_obj* value = pdf_dict_get_val(ctx, spaces, i);
      fz_colorspace* cs = nullptr;
      bool loads = true;
      fz_try(ctx) { cs = pdf_load_colorspace(ctx, value); }
      fz_catch(ctx) { loads = false; }
      fz_drop_colorspace(ctx, cs);
      if (loads) continue;
      if (spaces_copy == nullptr) spaces_copy = pdf_copy_dict(ctx, spaces);
      pdf_dict_put(ctx, spaces_copy, pdf_dict_get_key(ctx, spaces, i), PDF_NAME(DeviceGray));
    }
    if (spaces_copy == nullptr) return;
    fz_try(ctx) {
      copy = pdf_copy_dict(ctx, res);
      pdf_dict_put(ctx, copy, PDF_NAME(ColorSpace), spaces_copy);
    }
    fz_always(ctx) { pdf_drop_obj(ctx, spaces_copy); }
    fz_catch(ctx) {
      pdf_drop_obj(ctx, copy);
      copy = nullptr;
    }
  });
  Object for_parser = resources;
  if (copy != nullptr) {
    for_parser = Object::from_raw(copy, document_.owner());
    detail::guarded_quiet([&](fz_context* ctx) { pdf_drop_obj(ctx, copy); });
  }
  parser_resources_.emplace(identity, ParserResources{resources, for_parser});
  return for_parser;
}

}  // namespace tunsel::platform::pdf
