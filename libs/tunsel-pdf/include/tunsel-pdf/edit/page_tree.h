// The page tree and the entries a page inherits, for every writer of a new PDF from existing
// pages. None of these reports an error: each gives a value or nothing, and the caller
// decides what a missing value means. Copies are independent deep copies (object_lookup.h's
// copy_object) with references kept as references.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"

namespace tunsel::pdf {

// The pages in order. A root whose Kids are all references to dictionaries without Kids, as
// many as its Count, is taken as a flat tree; every other tree is walked in page-tree order.
std::vector<platform::pdf::ObjectId> collect_page_ids(const platform::pdf::EditDocument& doc);

// A copy of the dictionary `object` stands for (a stream gives a copy of its dictionary), or
// nothing for any other kind or a reference to no object.
std::optional<platform::pdf::Object> resolve_object(const platform::pdf::EditDocument& doc,
                                                    const platform::pdf::Object& object);

// `resolve_object` of `key` on the page or its nearest ancestor holding it; nothing when no
// node has it, a node is not a dictionary, or the Parent chain is longer than
// limits::kMaxInheritanceNodes. A direct dictionary as Parent is accepted.
std::optional<platform::pdf::Object> inherited_page_entry(const platform::pdf::EditDocument& doc,
                                                          const platform::pdf::Object& page,
                                                          std::string_view key);

// The items of the array under `key` on the page or its nearest ancestor holding it (a
// reference to an array followed once); nothing when the value found is no array.
std::optional<std::vector<platform::pdf::Object>> inherited_page_value(
    const platform::pdf::EditDocument& doc, const platform::pdf::Object& page,
    std::string_view key);

// A copy of the object, after following it when it is a reference; nothing when the reference
// names no object.
std::optional<platform::pdf::Object> resolved_copy(const platform::pdf::EditDocument& doc,
                                                   const platform::pdf::Object& object);

// The entry's value as stored (neither followed nor copied), or nothing when absent.
std::optional<platform::pdf::Object> dictionary_entry(const platform::pdf::Object& dict,
                                                      std::string_view key);

// The bytes of a Name or String as UTF-8 (invalid sequences become U+FFFD) without leading
// "/" characters; nothing for other kinds.
std::optional<std::string> resource_name(const platform::pdf::Object& object);

// The first six items as a matrix when each is an Integer or a Real; nothing otherwise.
std::optional<Affine> matrix_from_operands(std::span<const platform::pdf::Object> items);

}  // namespace tunsel::pdf
