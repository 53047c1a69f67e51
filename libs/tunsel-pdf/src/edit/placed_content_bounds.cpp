/*
 * Measures the area that a page's content covers by joining its decoded streams, parsing them and
 * walking the operations with the page's resources. A page that is missing, cannot be decoded or
 * cannot be parsed gives no value.
 */
#include "tunsel-pdf/edit/placed_content_bounds.h"

#include <string>

#include "tunsel-pdf/content/content_extent.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/edit/page_tree.h"

namespace tunsel::pdf {

std::optional<Rect> placed_content_bounds(const platform::pdf::EditDocument& doc,
                                          platform::pdf::ObjectId page) {
  auto dict = resolve_object(doc, doc.reference(page));
  if (!dict) return std::nullopt;
  const platform::pdf::Object resources =
      inherited_page_entry(doc, *dict, "Resources").value_or(doc.new_dict());

  std::string content;
  // A page without Contents is no failure: the empty string goes through the same parse and walk.
  if (auto contents = dictionary_entry(*dict, "Contents")) {
    ContentDecodeBudget budget;
    if (!gather_page_contents(doc, *contents, content, budget)) return std::nullopt;
  }
  auto operations = parse_page_content(content);
  if (!operations) return std::nullopt;

  ContentExtent extent;
  Affine matrix;
  walk_content_extent(*operations, resources, matrix, 0, extent);
  return extent_rect(extent);
}

}  // namespace tunsel::pdf
