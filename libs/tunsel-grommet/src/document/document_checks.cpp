/*
 * Reads document-wide facts from the Catalog: whether the form holds a signature, and which colour
 * the output intents call for. A DocMDP entry, either under /Perms or in a signature's /Reference,
 * ends the signature check with a Certified error instead of a kind. Missing or wrongly typed
 * entries fall back to a default, but a failed resolve is passed up as an error. List lengths,
 * field counts and nesting are bounded, so a malformed form cannot keep the walk going.
 */
#include "tunsel-grommet/document_checks.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"

namespace tunsel::grommet {
namespace {

// A pending field: the object as its parent's list holds it, its level (1 for /Fields), and
// what it inherits: the signature flag (absent when no ancestor had a name /FT) and /V.
struct PendingField {
  PdfObject field;
  std::uint64_t level = 1;
  std::optional<bool> signature;
  // Shared, so that siblings inheriting the same /V hold one copy of the object between them.
  std::shared_ptr<const PdfObject> value;
};

// Pushes the list back to front because the stack is popped from its end: for [A, B, C] the pushes
// are C, B, A and A is handled first. A field's kids are then walked before its next sibling, in
// document order.
void push_in_order(std::vector<PendingField>& stack, const PdfArray& fields, std::uint64_t level,
                   std::optional<bool> signature, const std::shared_ptr<const PdfObject>& value) {
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    stack.push_back(PendingField{*it, level, signature, value});
  }
}

}  // namespace

std::string_view signature_kind_name(SignatureKind kind) {
  return kind == SignatureKind::Approval ? "approval" : "none";
}

std::string_view mark_color_name(MarkColor color) {
  switch (color) {
    case MarkColor::Cmyk: return "cmyk";
    case MarkColor::Rgb: return "rgb";
    case MarkColor::Gray: return "gray";
  }
  // Reached only by a value outside the enumerators; it gives the same name as the fallback colour
  // of read_mark_color.
  return "cmyk";
}

StrictError certified_error(std::string message) {
  return StrictError(StrictErrorKind::Certified, std::move(message));
}

// The limit itself is allowed; the first count above it fails.
Strict<void> check_form_field_count(std::uint64_t count) {
  if (count <= limits::kMaxFormFields) return {};
  return std::unexpected(StrictError::limit_exceeded(
      fmt::format("the form has more than {} fields", limits::kMaxFormFields)));
}

// True as soon as one /Reference element names DocMDP as its /TransformMethod. Elements that are
// not dictionaries, or whose method is missing or not a name, are passed over. Elements past the
// examination bound are not looked at.
Strict<bool> signature_has_docmdp(StrictDocument& document, const PdfDict& signature) {
  const PdfObject* reference = dict_get(signature, "Reference");
  if (reference == nullptr) return false;
  auto resolved = resolve_shared(document, *reference);
  if (!resolved) return std::unexpected(resolved.error());
  PdfArray single;
  const PdfArray* list = (*resolved)->as_array();
  // A lone dictionary is treated as a list of one. The copy in `single` has to outlive the loop,
  // since `list` points to it.
  if ((*resolved)->as_dict() != nullptr) {
    single.push_back(**resolved);
    list = &single;
  }
  if (list == nullptr) return false;
  const std::size_t n = std::min<std::size_t>(list->size(), limits::kMaxListElementsExamined);
  for (std::size_t i = 0; i < n; ++i) {
    auto element = resolve_shared(document, (*list)[i]);
    if (!element) return std::unexpected(element.error());
    const PdfDict* dict = (*element)->as_dict();
    if (dict == nullptr) continue;
    const PdfObject* method = dict_get(*dict, "TransformMethod");
    if (method == nullptr) continue;
    auto name = resolve_shared(document, *method);
    if (!name) return std::unexpected(name.error());
    const PdfName* n_value = (*name)->as_name();
    if (n_value != nullptr && n_value->bytes == "DocMDP") return true;
  }
  return false;
}

// /Perms is checked before the form, so a DocMDP there fails even when the document has no
// /AcroForm. The form is then walked with an explicit stack rather than recursion. An approval
// signature does not end the walk, because a later field may still carry a DocMDP reference and
// turn the answer into an error.
Strict<SignatureKind> read_signature_kind(StrictDocument& document, const PdfDict& catalog) {
  if (const PdfObject* perms = dict_get(catalog, "Perms")) {
    auto resolved = resolve_shared(document, *perms);
    if (!resolved) return std::unexpected(resolved.error());
    if (const PdfDict* dict = (*resolved)->as_dict()) {
      const PdfObject* docmdp = dict_get(*dict, "DocMDP");
      // A null entry counts as absent.
      if (docmdp != nullptr && !docmdp->is_null()) {
        return std::unexpected(certified_error("the Catalog /Perms has /DocMDP"));
      }
    }
  }
  const PdfObject* acroform = dict_get(catalog, "AcroForm");
  if (acroform == nullptr) return SignatureKind::None;
  auto form = resolve_shared(document, *acroform);
  if (!form) return std::unexpected(form.error());
  const PdfDict* form_dict = (*form)->as_dict();
  if (form_dict == nullptr) return SignatureKind::None;
  const PdfObject* fields_value = dict_get(*form_dict, "Fields");
  if (fields_value == nullptr) return SignatureKind::None;
  auto fields = resolve_shared(document, *fields_value);
  if (!fields) return std::unexpected(fields.error());
  const PdfArray* field_list = (*fields)->as_array();
  if (field_list == nullptr) return SignatureKind::None;
  // Checked before anything is pushed, so an oversized /Fields array is never copied to the stack.
  if (field_list->size() > limits::kMaxFormFields) {
    return std::unexpected(StrictError::limit_exceeded(
        fmt::format("the form has more than {} fields", limits::kMaxFormFields)));
  }

  std::vector<PendingField> stack;
  push_in_order(stack, *field_list, 1, std::nullopt, nullptr);
  std::set<ObjRef> visited;
  std::uint64_t counted = 0;
  bool approval = false;
  while (!stack.empty()) {
    PendingField entry = std::move(stack.back());
    stack.pop_back();
    if (entry.level > limits::kMaxFormDepth) {
      return std::unexpected(StrictError::limit_exceeded(
          fmt::format("the form fields nest deeper than {} levels", limits::kMaxFormDepth)));
    }
    // Counted before the duplicate test, so repeated references use up the field limit too.
    ++counted;
    if (const ObjRef* ref = entry.field.as_ref()) {
      // A reference seen before is not expanded again, which ends cycles through /Kids. Direct
      // objects have no reference to remember; the level check bounds those.
      if (!visited.insert(*ref).second) continue;
    }
    auto resolved = resolve_shared(document, entry.field);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfDict* field = (*resolved)->as_dict();
    if (field == nullptr) continue;

    // Starts from what the ancestors passed down. A name in /FT overrides it, in either direction:
    // a /Tx field below a /Sig parent gets false, and hands false to its own kids.
    std::optional<bool> flag = entry.signature;
    if (const PdfObject* ft = dict_get(*field, "FT"); ft != nullptr && ft->as_name() != nullptr) {
      flag = ft->as_name()->bytes == "Sig";
    }
    std::shared_ptr<const PdfObject> value = entry.value;
    if (const PdfObject* v = dict_get(*field, "V")) value = std::make_shared<const PdfObject>(*v);

    // Only a dictionary counts as a signature, so a signature field that is still unsigned does
    // not make the document approved.
    if (flag.value_or(false) && value) {
      auto v = resolve_shared(document, *value);
      if (!v) return std::unexpected(v.error());
      if (const PdfDict* signature = (*v)->as_dict()) {
        auto docmdp = signature_has_docmdp(document, *signature);
        if (!docmdp) return std::unexpected(docmdp.error());
        if (*docmdp) {
          return std::unexpected(certified_error("a signature field has a DocMDP /Reference"));
        }
        approval = true;
      }
    }

    if (const PdfObject* kids_value = dict_get(*field, "Kids")) {
      auto kids = resolve_shared(document, *kids_value);
      if (!kids) return std::unexpected(kids.error());
      // The sum covers fields already taken, fields waiting on the stack and the new kids. With 4
      // taken, 2 waiting and 5 kids, 11 is compared with the limit before the kids are pushed.
      if (const PdfArray* kid_list = (*kids)->as_array()) {
        // Saturation is not needed: each term is bounded by the checks before it.
        auto checked = check_form_field_count(stack.size() + counted + kid_list->size());
        if (!checked) return std::unexpected(checked.error());
        push_in_order(stack, *kid_list, entry.level + 1, flag, value);
      }
    }
  }
  return approval ? SignatureKind::Approval : SignatureKind::None;
}

// Picks the colour from the component count /N of the output intent profiles. Intents without a
// readable integer /N are ignored, and if none has one the answer is Cmyk.
Strict<MarkColor> read_mark_color(StrictDocument& document, const PdfDict& catalog) {
  const PdfObject* intents_value = dict_get(catalog, "OutputIntents");
  if (intents_value == nullptr) return MarkColor::Cmyk;
  auto intents = resolve_shared(document, *intents_value);
  if (!intents) return std::unexpected(intents.error());
  const PdfArray* list = (*intents)->as_array();
  if (list == nullptr) return MarkColor::Cmyk;
  bool any = false, four = false, three = false;
  const std::size_t n = std::min<std::size_t>(list->size(), limits::kMaxListElementsExamined);
  for (std::size_t i = 0; i < n; ++i) {
    auto intent = resolve_shared(document, (*list)[i]);
    if (!intent) return std::unexpected(intent.error());
    const PdfDict* dict = (*intent)->as_dict();
    if (dict == nullptr) continue;
    const PdfObject* profile_value = dict_get(*dict, "DestOutputProfile");
    if (profile_value == nullptr) continue;
    auto profile = resolve_shared(document, *profile_value);
    if (!profile) return std::unexpected(profile.error());
    const PdfDict* profile_dict = (*profile)->as_dict();
    if (profile_dict == nullptr) continue;
    const PdfObject* n_value = dict_get(*profile_dict, "N");
    if (n_value == nullptr) continue;
    auto components = resolve_shared(document, *n_value);
    if (!components) return std::unexpected(components.error());
    const std::int64_t* count = (*components)->as_integer();
    if (count == nullptr) continue;
    any = true;
    four = four || *count == 4;
    three = three || *count == 3;
  }
  // Four components win over three wherever they stand in the list: counts 3 and 4 give Cmyk, 3
  // and 1 give Rgb, and 1 alone gives Gray.
  if (four) return MarkColor::Cmyk;
  if (three) return MarkColor::Rgb;
  return any ? MarkColor::Gray : MarkColor::Cmyk;
}

}  // namespace tunsel::grommet
