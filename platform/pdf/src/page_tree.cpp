#include "page_tree.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "exact_numbers.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf::detail {

std::optional<Rect> read_box(const Object& value) {
  if (!value.is_array() || value.size() != 4) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = value.at(i).as_number();
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return Rect{v[0], v[1], v[2], v[3]};
}

namespace {

struct Inherited {
  std::optional<Rect> media_box;
  std::optional<Rect> crop_box;
  std::int64_t rotate = 0;
  Object resources;
};

// A node whose kids are being walked: the kids array, the next kid, what they inherit.
struct Frame {
  Object kids;
  std::size_t next = 0;
  Inherited inherited;
};

// One shared handle per object (Object::shared): a page listed many times, and the resources
// every page inherits, are held once however many page entries name them.
class SharedHandles {
 public:
  Object get(const Object& object) {
    const void* identity = object.identity();
    if (identity == nullptr) return object;
    auto [at, added] = handles_.try_emplace(identity);
    if (added) at->second = object.shared();
    return at->second;
  }

 private:
  std::unordered_map<const void*, Object> handles_;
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

  std::optional<Rect> box(std::string_view key) const {
    const Object value = node_.get(key);
    std::optional<Rect> box = read_box(value);
    if (!box) return box;
    const std::vector<double>* numbers = exact_ ? exact_->find(key) : nullptr;
    std::optional<ExactEntries> indirect;
    if (numbers == nullptr && value.is_reference()) {
      static constexpr std::string_view kWhole[] = {""};
      indirect = reader_.read(value.resolve(), kWhole);
      if (indirect) numbers = indirect->find("");
    }
    if (numbers != nullptr && numbers->size() == 4) {
      const std::vector<double>& n = *numbers;
      box = Rect{n[0], n[1], n[2], n[3]};
    }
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

void apply_own(const Object& node, const NodeNumbers& numbers, SharedHandles& handles,
               Inherited& attrs) {
  if (auto box = numbers.box("MediaBox")) attrs.media_box = box;
  if (auto box = numbers.box("CropBox")) attrs.crop_box = box;
  if (auto rotate = numbers.rotate()) attrs.rotate = *rotate;
  Object resources = node.get("Resources");
  if (resources.is_dict()) attrs.resources = handles.get(resources.resolve());
}

// A box the page geometry can measure: finite numbers within limits::kMaxPageCoordinate.
bool box_in_range(const std::optional<Rect>& box) {
  if (!box) return true;
  const double v[4] = {box->x0, box->y0, box->x1, box->y1};
  return std::all_of(std::begin(v), std::end(v), [](double n) {
    return std::isfinite(n) && std::abs(n) <= limits::kMaxPageCoordinate;
  });
}

}  // namespace

std::vector<PageEntry> flatten_page_tree(const Object& catalog) {
  std::vector<PageEntry> pages;
  Object root = catalog.get("Pages").resolve();
  if (!root.is_dict()) return pages;
  ExactNumberReader reader(root);
  SharedHandles handles;

  // Depth first, one kid at a time, so that a node listed many times in one Kids array is held
  // once at a time while walking. `frames` are the nodes from the root down to the parent of
  // the node being visited: a node that is its own ancestor closes a cycle and is skipped,
  // while a page or subtree listed twice is walked twice (two pages each), as every reader
  // counts it.
  std::vector<Frame> frames;
  std::vector<const void*> ancestors;  // one per frame
  std::size_t visited = 0;
  // Visits one node; false ends the walk (the node budget is spent).
  auto visit = [&](const Object& node, const Inherited& inherited) -> bool {
    if (!node.is_dict()) return true;
    if (++visited > limits::kMaxPageTreeNodes) return false;
    const void* identity = node.identity();
    if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) return true;

    Inherited attrs = inherited;
    const NodeNumbers numbers(node, reader);
    apply_own(node, numbers, handles, attrs);

    Object kids = node.get("Kids");
    const bool is_page = node.get("Type").is_name("Page") || !kids.is_array();
    if (is_page) {
      PageEntry entry{handles.get(node),       attrs.media_box,
                      attrs.crop_box,          attrs.rotate,
                      attrs.resources,         numbers.box("TrimBox"),
                      numbers.box("BleedBox"), numbers.number("UserUnit")};
      const char* unusable = !box_in_range(attrs.media_box)  ? "MediaBox"
                             : !box_in_range(attrs.crop_box) ? "CropBox"
                                                             : nullptr;
      if (unusable != nullptr) {
        entry.box_error = fmt::format(
            "the page's {} has a number past {} points, so no page size can be measured", unusable,
            limits::kMaxPageCoordinate);
      }
      // No size can be measured from such a page: it keeps its place without boxes, and
      // whatever would show it refuses it alone.
      if (entry.box_error) entry.media_box = entry.crop_box = std::nullopt;
      pages.push_back(std::move(entry));
      return true;
    }
    if (frames.size() + 1 > limits::kMaxPageTreeDepth) return true;
    frames.push_back(Frame{std::move(kids), 0, std::move(attrs)});
    ancestors.push_back(identity);
    return true;
  };

  bool more = visit(root, Inherited{});
  while (more && !frames.empty()) {
    Frame& top = frames.back();
    if (top.next >= top.kids.size()) {
      frames.pop_back();
      ancestors.pop_back();
      continue;
    }
    const Object kid = top.kids.at(top.next++).resolve();
    const Inherited inherited = top.inherited;  // `top` may move when the kid is a node
    more = visit(kid, inherited);
  }
  return pages;
}

}  // namespace tunsel::platform::pdf::detail
