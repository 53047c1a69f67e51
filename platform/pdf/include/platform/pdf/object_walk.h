// Every indirect object of a document, in cross-reference order.
//
// The walks of the preflight read the whole object table once: fonts, file references
// and form groups are found wherever the file keeps them, referenced or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/pdf/document.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

// The number of entries of the cross-reference table, entry 0 included (the reader keeps it
// within its largest object number, 8,388,607).
std::size_t indirect_object_count(const Document& document);

// Calls `visit(id, object)` for each object numbered 1 .. count - 1 in turn. Free entries
// and objects that fail to load are skipped; stream data is never decoded (objects stored in
// object streams are read from them as the reader does for any lookup).
void for_each_indirect_object(const Document& document,
                              const std::function<void(ObjectId, const Object&)>& visit);

}  // namespace tunsel::platform::pdf
