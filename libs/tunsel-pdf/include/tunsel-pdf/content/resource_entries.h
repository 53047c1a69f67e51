// Resource entries of rewritten content: new entries under new names, the neutral graphics
// state every rewritten stream starts from, and the resources of a stream whose text became
// outlines. Resources dictionaries here are our own dictionaries (references as references);
// the output document is reached through the small interface below.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/content_operation_list.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// What resource editing needs of the document being written.
class ResourceDocument {
 public:
  virtual ~ResourceDocument() = default;
  // An independent copy of the dictionary that `value` stands for, references followed; a
  // reference to a free or absent object stands for null, which reads as an empty dictionary
  // (no entries, as an absent one has). A stream is not a dictionary here. Errors
  // "invalid-pdf" with the type-mismatch message.
  virtual EditResult<ContentDict> dictionary(const ContentObject& value) const = 0;
  // Stores `object` as a new object (the next free number, generation 0) and refers to it.
  virtual ContentReference add_object(ContentObject object) = 0;
};

// Adds `target` to the `category` of `resources` under the first free name "Tunsel{n}_{k}"
// (n the object number, k = 0, 1, ...) and returns that name. The category ends up a direct
// dictionary in its old place (or last when it was missing), with the new entry last. A
// category that does not resolve to a dictionary fails and leaves `resources` unchanged.
EditResult<std::string> add_resource_reference(ContentDict& resources, std::string_view category,
                                               const ResourceDocument& document,
                                               ContentReference target);

// {ca 1, CA 1, BM /Normal, SMask /None}, in this order.
ContentDict neutral_extgstate();

// After text became outlines: drops "Font"; keeps in "XObject", "ExtGState" and "Pattern" only
// the names that `operations` use (Do, gs, and the last operand of scn and SCN), in their
// stored order, each category made direct; a used graphics state that sets "Font" is replaced
// by a new object of `output` without it. Other categories stay. On an error the resources may
// be half rewritten; the caller abandons the edit.
EditResult<void> rewrite_text_resources(ResourceDocument& output, ContentDict& resources,
                                        std::span<const ContentOperation> operations);
EditResult<void> rewrite_text_resources(ResourceDocument& output, ContentDict& resources,
                                        const ContentOperationList& operations);

}  // namespace tunsel::pdf
