#include "platform/pdf/edit_object.h"

#include <string>

#include <mupdf/pdf.h>

#include "../guard.h"
#include "edit_state.h"

namespace tunsel::platform::pdf {
namespace {

pdf_obj* raw_of(const Object& value) { return static_cast<pdf_obj*>(value.raw()); }

template <typename Make>
Object scalar(Make&& make) {
  pdf_obj* obj = nullptr;
  detail::guarded_quiet([&](fz_context* ctx) { obj = make(ctx); });
  return detail::adopt_object(obj, nullptr);
}

PdfError not_a(const char* what) {
  return PdfError{PdfErrorKind::Failed, std::string("not ") + what};
}

}  // namespace

Object null_object() { return {}; }

Object bool_object(bool value) {
  // The boolean constants are static objects; keeping one is harmless.
  return Object::from_raw(value ? PDF_TRUE : PDF_FALSE, nullptr);
}

Object int_object(std::int64_t value) {
  return scalar([&](fz_context* ctx) { return pdf_new_int(ctx, value); });
}

Object real_object(float value) {
  return scalar([&](fz_context* ctx) { return pdf_new_real(ctx, value); });
}

Object name_object(std::string_view bytes) {
  std::string text(bytes);  // MuPDF wants a terminated text
  const char* c = text.c_str();
  return scalar([&](fz_context* ctx) { return pdf_new_name(ctx, c); });
}

Object string_object(std::string_view bytes) {
  const char* data = bytes.data();
  const size_t len = bytes.size();
  return scalar([&](fz_context* ctx) { return pdf_new_string(ctx, data, len); });
}

PdfStatus set_entry(const Object& dict, std::string_view key, const Object& value) {
  if (!dict.is_dict()) return std::unexpected(not_a("a dictionary"));
  std::string name(key);
  const char* k = name.c_str();
  pdf_obj* target = raw_of(dict);
  pdf_obj* item = raw_of(value);
  return detail::guarded([&](fz_context* ctx) {
    pdf_dict_puts(ctx, pdf_resolve_indirect_chain(ctx, target), k,
                  item != nullptr ? item : PDF_NULL);
  });
}

PdfStatus remove_entry(const Object& dict, std::string_view key) {
  if (!dict.is_dict()) return std::unexpected(not_a("a dictionary"));
  std::string name(key);
  const char* k = name.c_str();
  pdf_obj* target = raw_of(dict);
  return detail::guarded(
      [&](fz_context* ctx) { pdf_dict_dels(ctx, pdf_resolve_indirect_chain(ctx, target), k); });
}

PdfStatus push_item(const Object& array, const Object& value) {
  if (!array.is_array()) return std::unexpected(not_a("an array"));
  pdf_obj* target = raw_of(array);
  pdf_obj* item = raw_of(value);
  return detail::guarded([&](fz_context* ctx) {
    pdf_array_push(ctx, pdf_resolve_indirect_chain(ctx, target), item != nullptr ? item : PDF_NULL);
  });
}

}  // namespace tunsel::platform::pdf
