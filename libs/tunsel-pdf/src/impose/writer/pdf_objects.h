// Small builders of the objects and content operations the imposed sheet writer adds: reals of
// single precision everywhere, dictionaries in the order they are filled.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit/pdf_numbers.h"

namespace tunsel::pdf::impose::detail {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

inline Object pdf_name(std::string_view name) { return platform::pdf::name_object(name); }
inline Object pdf_int(std::int64_t value) { return platform::pdf::int_object(value); }

// A new document of version 1.5 holding one object, number 1, which the caller reserves for its
// page tree root and overwrites; the next object added is number 2. Error: the library's
// message.
std::expected<EditDocument, std::string> new_reserved_document();
inline constexpr std::uint32_t kReservedNumber = 1;

// `real_array` of a list written in place.
Object pdf_reals(const EditDocument& doc, std::initializer_list<double> values);

// Sets entries in order; the first failure is returned as its message.
struct Entry {
  std::string_view key;
  Object value;
};
std::expected<Object, std::string> pdf_dict(const EditDocument& doc,
                                            std::initializer_list<Entry> entries);
std::expected<void, std::string> put(const Object& dict, std::string_view key, const Object& value);

// An operation with real operands.
ContentOperation op(std::string_view name, std::initializer_list<double> reals = {});
ContentOperation op_matrix(const Affine& m);
// "/name Do".
ContentOperation op_do(std::string_view name);

// Adds a Form XObject: Type, Subtype, FormType 1, BBox [0 0 width height], Matrix when given,
// then Resources and (when given) Group.
std::expected<ObjectId, std::string> add_form(EditDocument& doc, double width, double height,
                                              const std::optional<Affine>& matrix,
                                              const Object& resources,
                                              const std::optional<Object>& group,
                                              std::string_view content);

// The same with content that is still encoded: `filters` holds the Filter and DecodeParms
// entries that decode it, written after the others.
std::expected<ObjectId, std::string> add_encoded_form(
    EditDocument& doc, double width, double height, const std::optional<Affine>& matrix,
    const Object& resources, const std::optional<Object>& group, std::span<const Entry> filters,
    std::span<const std::uint8_t> encoded);

}  // namespace tunsel::pdf::impose::detail
