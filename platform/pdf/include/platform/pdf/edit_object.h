// Building and changing objects of an editable document (see edit_document.h).
//
// Scalars made here belong to no document and can go anywhere. Changes apply to the object
// the handle points at, inside its document. A container can take a value of its own
// document or a scalar; a container or reference of another document is refused (Failed).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pdf/error.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

Object null_object();
Object bool_object(bool value);
Object int_object(std::int64_t value);
// Reals are held in single precision, as the reader holds them.
Object real_object(float value);
// A name from its bytes without the slash (the writer escapes what needs escaping).
Object name_object(std::string_view bytes);
Object string_object(std::string_view bytes);

// Sets `key` of a dictionary (or a stream's dictionary) to `value`: an existing key keeps its
// place, a new key comes last. (The library keeps dictionaries of more than 100 entries
// sorted by key; their order is then the key order.)
PdfStatus set_entry(const Object& dict, std::string_view key, const Object& value);
// Removes `key`; nothing happens when it is absent.
PdfStatus remove_entry(const Object& dict, std::string_view key);
// Appends `value` to an array.
PdfStatus push_item(const Object& array, const Object& value);

}  // namespace tunsel::platform::pdf
