// Object lookups of an edit, each failing with a PdfEditError instead of answering nothing.
//
// Every copy returned here is independent of the document's object (changing it changes
// nothing in the file) and bound to the same document; references inside stay references.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// The name of an object's kind in error messages: "Null", "Boolean", "Integer", "Real",
// "Name", "String", "Array", "Dictionary", "Stream" or "Reference" (a reference is not
// followed).
std::string_view object_type_name(const platform::pdf::Object& object);

// "invalid-pdf" "object has wrong type; expected type {expected} but found type {found}".
PdfEditError type_mismatch_error(std::string_view expected, std::string_view found);

// An independent deep copy of `object`, bound to `doc`: containers copied entry by entry in
// their order, scalars by value, references kept as references (never followed). A stream
// lives as an indirect object, so it copies as its reference. Error: "invalid-pdf" when the
// object nests deeper than the copy allows.
EditResult<platform::pdf::Object> copy_object(const platform::pdf::EditDocument& doc,
                                              const platform::pdf::Object& object);

// The object `object` stands for: itself unless it is a reference, else the object it names,
// through at most 128 references in a chain; a reference to a free or absent object stands for
// null. A stream comes back as its reference. Error ("invalid-pdf"): "dereferencing object
// reached limit, may indicate a reference cycle".
EditResult<platform::pdf::Object> get_object_checked(const platform::pdf::EditDocument& doc,
                                                     const platform::pdf::Object& object);

// A copy of the dictionary `object` stands for; a stream is refused. Error: the type
// mismatch naming "Dictionary", or those of get_object_checked.
EditResult<platform::pdf::Object> get_dictionary(const platform::pdf::EditDocument& doc,
                                                 const platform::pdf::Object& object);

// The value of an Integer (through single precision, as the writer keeps numbers) or a Real.
// Anything else, a reference too, is the type mismatch naming "Integer or Real".
EditResult<double> pdf_number(const platform::pdf::Object& object);

// The object `value` stands for, references followed as by get_object_checked; nothing when
// it cannot be resolved (a reference to a free or absent object included). The object's kind
// is not checked.
std::optional<platform::pdf::Object> follow_reference(const platform::pdf::EditDocument& doc,
                                                      const platform::pdf::Object& value);

// A copy of `key` on page `page` or its nearest ancestor (references followed); none when no
// node has it. The first node with the key decides; a value that stands for null counts as
// no key. Errors ("invalid-pdf"): "The page tree
// contains a cycle.", a node that is not a dictionary (type mismatch), those of
// get_object_checked.
EditResult<std::optional<platform::pdf::Object>> lookup_inherited_entry(
    const platform::pdf::EditDocument& doc, platform::pdf::ObjectId page, std::string_view key);

}  // namespace tunsel::pdf
