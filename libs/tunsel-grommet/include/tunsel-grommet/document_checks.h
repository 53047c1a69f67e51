// Two questions about a whole document, answered from its Catalog: may marks be appended (a
// certified document is refused, approval signatures are reported), and in which colour space
// are they drawn (from the output intents). Neither reads page content.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tunsel-grommet/strict/object_fetch.h"

namespace tunsel::grommet {

enum class SignatureKind : std::uint8_t { None, Approval };
enum class MarkColor : std::uint8_t { Cmyk, Rgb, Gray };
std::string_view signature_kind_name(SignatureKind kind);  // "none", "approval"
std::string_view mark_color_name(MarkColor color);         // "cmyk", "rgb", "gray"

// A Catalog /Perms with /DocMDP, or a signature whose /Reference holds a DocMDP transform, is
// refused as `Certified`. The form's fields are walked with an explicit stack, each reference
// once, at most `limits::kMaxFormFields` fields and `limits::kMaxFormDepth` levels, always to
// the end, so a certifying signature after an approval one is still found.
Strict<SignatureKind> read_signature_kind(StrictDocument& document, const PdfDict& catalog);
// cmyk when any of the first `limits::kMaxListElementsExamined` output intents has a profile
// with /N 4, else rgb for /N 3, else gray for any other integer /N, else cmyk.
Strict<MarkColor> read_mark_color(StrictDocument& document, const PdfDict& catalog);
// Whether one of the first `limits::kMaxListElementsExamined` /Reference entries of a signature
// dictionary has /TransformMethod /DocMDP.
Strict<bool> signature_has_docmdp(StrictDocument& document, const PdfDict& signature);
StrictError certified_error(std::string message);
Strict<void> check_form_field_count(std::uint64_t count);

}  // namespace tunsel::grommet
