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
//  - an image XObject that MuPDF would decode as JPEG 2000 while loading it, and whose header
//    declares more than the decoder may be trusted with or whose codestream is cut short
//    (jpx_sizes.h), is replaced in the same copy by an empty form of our own: Do then arrives
//    as a form, which the interpreter recognises and skips as an undecodable image, and the
//    decoder never runs. One whose codestream leaves tiles out is kept, with the rows above
//    the first tile missing noted for its drawing (the decoder fills the rest with zeros);
//  - a name that is missing altogether fails inside the parser with an error text. The text
//    marks the next operator, and a colour operator so marked sets a colour that nothing can
//    describe;
//  - a colour operator with more operands than the parser holds arrives with only the last of
//    them, after an error text that marks it: its operands are read again from the stream
//    (long_operands.h).
#include <algorithm>
#include <vector>

#include <mupdf/pdf.h>

#include "guard.h"
#include "jpx_sizes.h"
#include "optional_content.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

// The parser's texts for the failures that lose a colour operator.
bool loses_color_operator(std::string_view text) {
  return text.starts_with("cannot find ColorSpace resource") ||
         text.starts_with("cannot find ColorSpace dictionary");
}

// The reader's texts for content it stopped early or skipped bytes of: a filter that failed
// part way, a stream whose end it had to look for, an inline image cut short, Contents that
// are no stream, and syntax the parser stepped over.
bool tells_content_damaged(std::string_view text) {
  return text.starts_with("read error; treating as end of file") ||
         text.starts_with("PDF stream Length incorrect") ||
         text.starts_with("padding truncated image") ||
         text.starts_with("content stream is not a stream") ||
         text.starts_with("syntax error in content stream") ||
         text.starts_with("syntax error after inline image") || text.starts_with("unknown keyword");
}

}  // namespace

void Interpreter::ParserErrorWatch::warning(std::string_view text) {
  if (!owner_.drawing_image_ && tells_content_damaged(text)) owner_.device_.content_damaged();
  // The parser gives up on a stream at its hundredth syntax error (each colour operator of
  // more operands than it holds is one): the rest of the stream is left out, and the page says
  // so.
  if (text.starts_with("too many syntax errors")) owner_.device_.work_budget_exceeded();
  if (forward_ != nullptr) forward_->warning(text);
}

void Interpreter::ParserErrorWatch::error(std::string_view text) {
  if (!owner_.drawing_image_ && tells_content_damaged(text)) owner_.device_.content_damaged();
  if (loses_color_operator(text)) owner_.color_operator_lost_ = true;
  if (text == "stack overflow") owner_.operands_overflowed_ = true;
  if (forward_ != nullptr) forward_->error(text);
}

void Interpreter::end_operation() {
  color_operator_lost_ = false;
  operands_overflowed_ = false;
}

Object Interpreter::parser_resources(const Object& resources) {
  const void* identity = resources.identity();
  if (identity == nullptr) return resources;
  if (auto found = parser_resources_.find(identity); found != parser_resources_.end()) {
    return found->second.for_parser;
  }
  if (parser_resources_.size() >= limits::kMaxParserResourceDictionaries) {
    parser_resources_.clear();
    withheld_images_.clear();
    jpx_intact_rows_.clear();
  }

  // The image XObjects the parser must not load (read through our own handles, before any
  // MuPDF call below).
  std::vector<std::size_t> refused;
  const Object xobjects = resources.get("XObject");
  const std::size_t count = std::min(xobjects.size(), limits::kMaxXObjectsChecked);
  for (std::size_t i = 0; i < count; ++i) {
    const Object xobject = xobjects.value_at(i).resolve();
    const detail::JpxImageCheck check = detail::jpx_image_check(xobject);
    if (check.refused) refused.push_back(i);
    if (check.intact_rows)
      jpx_intact_rows_.insert_or_assign(xobject.identity(), *check.intact_rows);
  }

  pdf_obj* raw = static_cast<pdf_obj*>(resources.raw());
  pdf_obj* copy = nullptr;
  pdf_obj* stand_in = nullptr;
  const std::size_t* refused_at = refused.data();
  const std::size_t refused_count = refused.size();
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
      fz_var(cs);
      fz_var(loads);
      fz_try(ctx) { cs = pdf_load_colorspace(ctx, value); }
      fz_catch(ctx) { loads = false; }
      fz_drop_colorspace(ctx, cs);
      if (loads) continue;
      if (spaces_copy == nullptr) spaces_copy = pdf_copy_dict(ctx, spaces);
      pdf_dict_put(ctx, spaces_copy, pdf_dict_get_key(ctx, spaces, i), PDF_NAME(DeviceGray));
    }
    if (spaces_copy == nullptr && refused_count == 0) return;
    pdf_obj* xobjects_copy = nullptr;
    fz_var(xobjects_copy);
    fz_try(ctx) {
      if (refused_count > 0) {
        pdf_obj* images = pdf_dict_get(ctx, res, PDF_NAME(XObject));
        xobjects_copy = pdf_copy_dict(ctx, images);
        // One empty form stands in for every refused image of the dictionary.
        stand_in = pdf_new_dict(ctx, pdf_get_bound_document(ctx, res), 2);
        pdf_dict_put(ctx, stand_in, PDF_NAME(Subtype), PDF_NAME(Form));
        for (std::size_t k = 0; k < refused_count; ++k) {
          const int at = static_cast<int>(refused_at[k]);
          pdf_dict_put(ctx, xobjects_copy, pdf_dict_get_key(ctx, images, at), stand_in);
        }
      }
      copy = pdf_copy_dict(ctx, res);
      if (spaces_copy != nullptr) pdf_dict_put(ctx, copy, PDF_NAME(ColorSpace), spaces_copy);
      if (xobjects_copy != nullptr) pdf_dict_put(ctx, copy, PDF_NAME(XObject), xobjects_copy);
    }
    fz_always(ctx) {
      pdf_drop_obj(ctx, spaces_copy);
      pdf_drop_obj(ctx, xobjects_copy);
    }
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
  if (stand_in != nullptr) {
    // Kept alive by the copy (held below), so its identity is not reused while listed.
    if (copy != nullptr) withheld_images_.insert(stand_in);
    detail::guarded_quiet([&](fz_context* ctx) { pdf_drop_obj(ctx, stand_in); });
  }
  parser_resources_.emplace(identity, ParserResources{resources, for_parser});
  return for_parser;
}

bool Interpreter::skip_withheld_image(std::string_view name, const Object& xobject) {
  if (!withheld_images_.contains(xobject.identity())) return false;
  // The image the stand-in replaces decides whether anything was to be seen.
  const Object image = resources().get("XObject").get(name).resolve();
  const Object oc = image.get("OC");
  if (hidden() || (!oc.is_null() && optional_content_->hides(oc))) return true;
  device_.image_undecodable();
  return true;
}

}  // namespace tunsel::platform::pdf
