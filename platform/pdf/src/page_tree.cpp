#include "page_tree.h"

#include <unordered_set>

#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf::detail {

std::optional<PdfBox> read_box(const Object& value) {
  if (!value.is_array() || value.size() != 4) return std::nullopt;
  PdfBox box{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = value.at(i).as_number();
    if (!n) return std::nullopt;
    box[i] = *n;
  }
  return box;
}

namespace {

struct Inherited {
  std::optional<PdfBox> media_box;
  std::optional<PdfBox> crop_box;
  std::int64_t rotate = 0;
  Object resources;
};

struct Pending {
  Object node;
  Inherited inherited;
  std::size_t depth = 0;
};

void apply_own(const Object& node, Inherited& attrs) {
  if (auto box = read_box(node.get("MediaBox"))) attrs.media_box = box;
  if (auto box = read_box(node.get("CropBox"))) attrs.crop_box = box;
  if (auto rotate = node.get("Rotate").as_int()) attrs.rotate = *rotate;
  Object resources = node.get("Resources");
  if (resources.is_dict()) attrs.resources = resources.resolve();
}

}  // namespace

std::vector<PageEntry> flatten_page_tree(const Object& catalog) {
  std::vector<PageEntry> pages;
  Object root = catalog.get("Pages").resolve();
  if (!root.is_dict()) return pages;

  std::unordered_set<const void*> seen;
  std::vector<Pending> stack;
  stack.push_back(Pending{root, Inherited{}, 0});
  std::size_t visited = 0;
  while (!stack.empty()) {
    Pending current = std::move(stack.back());
    stack.pop_back();
    if (++visited > limits::kMaxPageTreeNodes) break;
    const Object& node = current.node;
    if (!node.is_dict()) continue;
    if (!seen.insert(node.identity()).second) continue;

    Inherited attrs = current.inherited;
    apply_own(node, attrs);

    Object kids = node.get("Kids");
    const bool is_page = node.get("Type").is_name("Page") || !kids.is_array();
    if (is_page) {
      pages.push_back(PageEntry{node, attrs.media_box, attrs.crop_box, attrs.rotate,
                                attrs.resources, read_box(node.get("TrimBox")),
                                read_box(node.get("BleedBox")), node.get("UserUnit").as_number()});
      continue;
    }
    if (current.depth + 1 > limits::kMaxPageTreeDepth) continue;
    const std::size_t count = kids.size();
    for (std::size_t i = count; i-- > 0 && stack.size() < limits::kMaxPageTreeNodes;) {
      Object kid = kids.at(i).resolve();
      if (kid.is_dict()) stack.push_back(Pending{std::move(kid), attrs, current.depth + 1});
    }
  }
  return pages;
}

}  // namespace tunsel::platform::pdf::detail
