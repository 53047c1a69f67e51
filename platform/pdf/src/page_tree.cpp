#include "page_tree.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "exact_numbers.h"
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

// The entries of a page tree node whose numbers decide what a page shows.
constexpr std::string_view kGeometryKeys[] = {"MediaBox", "CropBox", "TrimBox",
                                              "BleedBox", "Rotate",  "UserUnit"};

// A node's geometry entries with every number as the file writes it (see exact_numbers.h).
class NodeNumbers {
 public:
  NodeNumbers(const Object& node, ExactNumberReader& reader) : node_(node), reader_(reader) {
    bool any = false;
    for (std::string_view key : kGeometryKeys) any = any || !node.get(key).is_null();
    if (any) exact_ = reader.read(node, kGeometryKeys);
  }

  std::optional<PdfBox> box(std::string_view key) const {
    const Object value = node_.get(key);
    std::optional<PdfBox> box = read_box(value);
    if (!box) return box;
    const std::vector<double>* numbers = exact_ ? exact_->find(key) : nullptr;
    std::optional<ExactEntries> indirect;
    if (numbers == nullptr && value.is_reference()) {
      static constexpr std::string_view kWhole[] = {""};
      indirect = reader_.read(value.resolve(), kWhole);
      if (indirect) numbers = indirect->find("");
    }
    if (numbers != nullptr && numbers->size() == 4) std::copy_n(numbers->begin(), 4, box->begin());
    return box;
  }

  std::optional<double> number(std::string_view key) const {
    std::optional<double> value = node_.get(key).as_number();
    const std::vector<double>* numbers = exact_ ? exact_->find(key) : nullptr;
    if (value && numbers != nullptr && numbers->size() == 1) value = numbers->front();
    return value;
  }

  // Rotate as a whole number of degrees (an integer, or a real with no fraction).
  std::optional<std::int64_t> rotate() const {
    const std::optional<double> value = number("Rotate");
    if (!value || !std::isfinite(*value) || std::floor(*value) != *value) return std::nullopt;
    if (std::abs(*value) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(*value);
  }

 private:
  const Object& node_;
  ExactNumberReader& reader_;
  std::optional<ExactEntries> exact_;
};

void apply_own(const Object& node, const NodeNumbers& numbers, Inherited& attrs) {
  if (auto box = numbers.box("MediaBox")) attrs.media_box = box;
  if (auto box = numbers.box("CropBox")) attrs.crop_box = box;
  if (auto rotate = numbers.rotate()) attrs.rotate = *rotate;
  Object resources = node.get("Resources");
  if (resources.is_dict()) attrs.resources = resources.resolve();
}

// A box the page geometry can measure: finite numbers within limits::kMaxPageCoordinate.
bool box_in_range(const std::optional<PdfBox>& box) {
  if (!box) return true;
  return std::all_of(box->begin(), box->end(), [](double v) {
    return std::isfinite(v) && std::abs(v) <= limits::kMaxPageCoordinate;
  });
}

}  // namespace

PdfResult<std::vector<PageEntry>> flatten_page_tree(const Object& catalog) {
  std::vector<PageEntry> pages;
  Object root = catalog.get("Pages").resolve();
  if (!root.is_dict()) return pages;
  ExactNumberReader reader(root);

  // The nodes from the root down to the parent of the node being visited: a node that is its
  // own ancestor closes a cycle and is skipped, while a page or subtree listed twice is walked
  // twice (two pages each), as every reader counts it.
  std::vector<const void*> ancestors;
  std::vector<Pending> stack;
  stack.push_back(Pending{root, Inherited{}, 0});
  std::size_t visited = 0;
  while (!stack.empty()) {
    Pending current = std::move(stack.back());
    stack.pop_back();
    if (++visited > limits::kMaxPageTreeNodes) break;
    const Object& node = current.node;
    if (!node.is_dict()) continue;
    ancestors.resize(current.depth);
    const void* identity = node.identity();
    if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) continue;

    Inherited attrs = current.inherited;
    const NodeNumbers numbers(node, reader);
    apply_own(node, numbers, attrs);

    Object kids = node.get("Kids");
    const bool is_page = node.get("Type").is_name("Page") || !kids.is_array();
    if (is_page) {
      if (!box_in_range(attrs.media_box) || !box_in_range(attrs.crop_box)) {
        return std::unexpected(PdfError{
            PdfErrorKind::Invalid, fmt::format("page {} has a MediaBox or CropBox past {} points",
                                               pages.size() + 1, limits::kMaxPageCoordinate)});
      }
      pages.push_back(PageEntry{node, attrs.media_box, attrs.crop_box, attrs.rotate,
                                attrs.resources, numbers.box("TrimBox"), numbers.box("BleedBox"),
                                numbers.number("UserUnit")});
      continue;
    }
    if (current.depth + 1 > limits::kMaxPageTreeDepth) continue;
    ancestors.push_back(identity);
    const std::size_t count = kids.size();
    for (std::size_t i = count; i-- > 0 && stack.size() < limits::kMaxPageTreeNodes;) {
      Object kid = kids.at(i).resolve();
      if (kid.is_dict()) stack.push_back(Pending{std::move(kid), attrs, current.depth + 1});
    }
  }
  return pages;
}

}  // namespace tunsel::platform::pdf::detail
