/*
 * Edits the resource dictionaries that go with content streams: it adds a reference under an
 * unused name, builds a neutral graphics state, and trims resources to what a rewritten stream
 * still names. A category is fetched as a dictionary through the document, changed as a local copy
 * and then stored directly in the resources.
 */
#include "tunsel-pdf/content/resource_entries.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "tunsel-pdf/content/resource_names.h"

namespace tunsel::pdf {
namespace {

// The category's dictionary, or a new one when the resources lack it.
EditResult<ContentDict> category_dictionary(const ContentDict& resources, std::string_view category,
                                            const ResourceDocument& document) {
  const ContentObject* value = find_entry(resources, category);
  if (value == nullptr) return ContentDict{};
  return document.dictionary(*value);
}

bool contains(const std::vector<std::string>& sorted, const std::string& name) {
  // Needs a sorted list, which operation_resource_names delivers.
  return std::binary_search(sorted.begin(), sorted.end(), name);
}

}  // namespace

EditResult<std::string> add_resource_reference(ContentDict& resources, std::string_view category,
                                               const ResourceDocument& document,
                                               ContentReference target) {
  auto entries = category_dictionary(resources, category, document);
  if (!entries) return std::unexpected(entries.error());
  std::string name;
  // Tries suffixes from 0 until one is free: for object 12 with Tunsel12_0 taken, the name is
  // Tunsel12_1. A target that is already listed still gets a further entry.
  for (std::uint32_t k = 0;; ++k) {
    name = fmt::format("Tunsel{}_{}", target.number, k);
    if (find_entry(*entries, name) == nullptr) break;
  }
  entries->push_back(ContentEntry{name, ContentObject{target}});
  set_entry(resources, category, ContentObject{std::move(*entries)});
  return name;
}

// Full opacity for fills and strokes, normal blending and no soft mask, so applying it with gs
// cancels what an earlier state set for these.
ContentDict neutral_extgstate() {
  return ContentDict{{"ca", content_int(1)},
                     {"CA", content_int(1)},
                     {"BM", content_name("Normal")},
                     {"SMask", content_name("None")}};
}

namespace {

// `names_used(operators, which)` gives the names that the rewritten stream uses.
template <typename NamesUsed>
EditResult<void> keep_used_resources(ResourceDocument& output, ContentDict& resources,
                                     NamesUsed names_used) {
  // The resources are changed step by step, so an error further down leaves them partly trimmed.
  // Categories outside the table below, such as ColorSpace, are kept whole.
  remove_entry(resources, "Font");
  struct Category {
    std::string_view key;
    std::initializer_list<std::string_view> operators;
    NameOperand which;
  };
  // scn and SCN may take colour components before the pattern name, as in "0.5 /P1 scn", so the
  // name is the last operand there.
  const Category categories[] = {{"XObject", {"Do"}, NameOperand::First},
                                 {"ExtGState", {"gs"}, NameOperand::First},
                                 {"Pattern", {"scn", "SCN"}, NameOperand::Last}};
  for (const Category& category : categories) {
    // An absent category stays absent, while one whose entries are all unused is stored as an
    // empty dictionary.
    if (find_entry(resources, category.key) == nullptr) continue;
    const std::vector<std::string> used = names_used(category.operators, category.which);
    auto stored = category_dictionary(resources, category.key, output);
    if (!stored) return std::unexpected(stored.error());
    ContentDict kept;
    for (ContentEntry& entry : *stored) {
      if (!contains(used, entry.key)) continue;
      if (category.key == "ExtGState") {
        auto state = output.dictionary(entry.value);
        if (!state) return std::unexpected(state.error());
        // A state that loses its Font is added as a new object and the entry redirected to it, so
        // other users of the stored state keep theirs. A state without Font keeps its old value.
        if (remove_entry(*state, "Font")) {
          entry.value = ContentObject{output.add_object(ContentObject{std::move(*state)})};
        }
      }
      kept.push_back(std::move(entry));
    }
    set_entry(resources, category.key, ContentObject{std::move(kept)});
  }
  return {};
}

}  // namespace

EditResult<void> rewrite_text_resources(ResourceDocument& output, ContentDict& resources,
                                        std::span<const ContentOperation> operations) {
  // Both overloads share the trimming and differ only in the form of operation list that the
  // lambda searches.
  return keep_used_resources(output, resources, [&](auto operators, NameOperand which) {
    return operation_resource_names(operations, operators, which);
  });
}

EditResult<void> rewrite_text_resources(ResourceDocument& output, ContentDict& resources,
                                        const ContentOperationList& operations) {
  return keep_used_resources(output, resources, [&](auto operators, NameOperand which) {
    return operation_resource_names(operations, operators, which);
  });
}

}  // namespace tunsel::pdf
