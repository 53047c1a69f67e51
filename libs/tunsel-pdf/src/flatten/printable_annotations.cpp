/*
 * Decides whether a page's printable annotations can be flattened from the appearances stored in
 * the file, without changing the document. The walk over Annots goes in array order: the flag test
 * drops annotations that do not print, the subtype test sets aside links and pop-ups that have no
 * appearance, and the rest must have an appearance that resolves to a stream. The first failure
 * ends the walk with an error, so a caller gets either a complete result or none.
 */
#include "tunsel-pdf/flatten/printable_annotations.h"

#include <optional>
#include <string>

#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::EditDocument;
using platform::pdf::Object;

// PDF numbers flag bits from 1, so bit 2 has the value 2 and bit 3 the value 4.
constexpr std::int64_t kHiddenFlag = 2;
constexpr std::int64_t kPrintFlag = 4;

PdfEditError no_saved_appearance() {
  return PdfEditError{"annotation-appearance-missing",
                      "A printable annotation has no saved appearance. Save its appearance in "
                      "the source editor before flattening."};
}

PdfEditError unresolved_appearance() {
  return PdfEditError{"annotation-appearance-missing",
                      "A printable annotation has an unresolved normal appearance."};
}

// F as stored; a reference or a real does not count as flags.
bool prints(const Object& annotation) {
  const auto flags = dictionary_entry(annotation, "F");
  if (!flags || flags->is_reference() || !flags->is_int()) return false;
  // Both bits are tested at once, and Hidden wins over Print: F = 4 gives 4 and prints, F = 6
  // gives 6 and does not, F = 0 gives 0 and does not.
  return (*flags->as_int() & (kHiddenFlag | kPrintFlag)) == kPrintFlag;
}

// The appearance stream a dictionary of states selects: the AS state, else Off.
EditResult<void> check_state_dictionary(const EditDocument& doc, const Object& annotation,
                                        const Object& states) {
  std::optional<Object> chosen;
  const auto state = dictionary_entry(annotation, "AS");
  if (state && !state->is_reference() && state->is_name()) {
    chosen = dictionary_entry(states, *state->as_name());
  }
  // Reached also when AS names a state that the dictionary lacks, not just when AS is missing or
  // not a direct name.
  if (!chosen) chosen = dictionary_entry(states, "Off");
  if (!chosen) return std::unexpected(unresolved_appearance());
  auto stream = get_object_checked(doc, *chosen);
  if (!stream || !stream->is_stream()) return std::unexpected(unresolved_appearance());
  return {};
}

// Links and pop-ups without an appearance draw nothing on any page; every other kind would
// lose what a viewer draws for it.
std::optional<std::string> skippable_subtype(const Object& annotation) {
  const auto subtype = dictionary_entry(annotation, "Subtype");
  if (!subtype || subtype->is_reference() || !subtype->is_name()) return std::nullopt;
  std::string name = *subtype->as_name();
  if (name != "Link" && name != "Popup") return std::nullopt;
  return name;
}

// Asks only whether N is present, not whether it resolves. A link with a broken N is therefore not
// skipped but goes on to check_appearance, which reports it.
bool has_saved_appearance(const EditDocument& doc, const Object& annotation) {
  const auto ap_entry = dictionary_entry(annotation, "AP");
  if (!ap_entry) return false;
  auto ap = get_dictionary(doc, *ap_entry);
  return ap && dictionary_entry(*ap, "N").has_value();
}

EditResult<void> check_appearance(const EditDocument& doc, const Object& annotation) {
  const auto ap_entry = dictionary_entry(annotation, "AP");
  if (!ap_entry) return std::unexpected(no_saved_appearance());
  auto ap = get_dictionary(doc, *ap_entry);
  if (!ap) return std::unexpected(no_saved_appearance());
  const auto normal_entry = dictionary_entry(*ap, "N");
  if (!normal_entry) return std::unexpected(no_saved_appearance());
  auto normal = get_object_checked(doc, *normal_entry);
  // A failed lookup keeps its own error here, while a missing AP or N is reported as no saved
  // appearance.
  if (!normal) return std::unexpected(normal.error());
  if (normal->is_stream()) return {};
  if (normal->is_dict()) return check_state_dictionary(doc, annotation, *normal);
  return std::unexpected(unresolved_appearance());
}

}  // namespace

EditResult<PrintableAnnotations> collect_printable_annotations(const EditDocument& doc,
                                                               platform::pdf::ObjectId page) {
  auto page_dict = get_dictionary(doc, doc.reference(page));
  if (!page_dict) return std::unexpected(page_dict.error());
  const auto annots_entry = dictionary_entry(*page_dict, "Annots");
  // A page without Annots is a success with nothing counted or skipped.
  if (!annots_entry) return PrintableAnnotations{};
  auto annots = get_object_checked(doc, *annots_entry);
  if (!annots) return std::unexpected(annots.error());
  if (!annots->is_array()) {
    return std::unexpected(type_mismatch_error("Array", object_type_name(*annots)));
  }
  PrintableAnnotations found;
  for (std::size_t i = 0; i < annots->size(); ++i) {
    auto annotation = get_dictionary(doc, annots->at(i));
    if (!annotation) return std::unexpected(annotation.error());
    if (!prints(*annotation)) continue;
    if (auto subtype = skippable_subtype(*annotation);
        subtype && !has_saved_appearance(doc, *annotation)) {
      // One entry per annotation, so two bare links add "Link" twice. Skipped ones stay out of the
      // count.
      found.skipped.push_back(std::move(*subtype));
      continue;
    }
    if (auto checked = check_appearance(doc, *annotation); !checked) {
      return std::unexpected(checked.error());
    }
    ++found.count;
  }
  return found;
}

}  // namespace tunsel::pdf
