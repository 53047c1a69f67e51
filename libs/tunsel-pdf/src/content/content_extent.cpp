/*
 * Works out the area that a page's images and forms cover by following the transformation matrix
 * through its operations. Corners are mapped through the current matrix and gathered in an extent
 * that can grow over several calls. Painting whose size is not computed only raises a flag, and
 * that flag makes the final rectangle unavailable, so a caller never gets a box that ignores such
 * painting.
 */
#include "tunsel-pdf/content/content_extent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::Object;

// Strokes, fills, text, shadings and inline images. Do is absent because its target can be
// measured.
bool paints_untracked(std::string_view op) {
  static constexpr std::string_view kOperators[] = {"S",  "s",  "f",  "F", "f*", "B",  "B*", "b",
                                                    "b*", "Tj", "TJ", "'", "\"", "sh", "BI"};
  return std::find(std::begin(kOperators), std::end(kOperators), op) != std::end(kOperators);
}

// The first N entries of `array` when each is a number.
template <std::size_t N>
std::optional<std::array<double, N>> leading_numbers(const Object& array) {
  // Extra entries are ignored, but one entry that is not a number rejects the whole array.
  if (!array.is_array() || array.size() < N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto value = array.at(i).as_number();
    if (!value) return std::nullopt;
    out[i] = *value;
  }
  return out;
}

class ExtentWalk {
 public:
  explicit ExtentWalk(ContentExtent& extent) : extent_(extent) {}

  // `matrix` is changed in place and keeps its last value for the caller. The stack of saved
  // matrices belongs to this call, so a surplus Q inside a form cannot restore a state of the
  // content that drew it.
  void walk(std::span<const ContentOperation> operations, const Object& resources, Affine& matrix,
            std::uint32_t depth) {
    std::vector<Affine> saved;
    for (const ContentOperation& operation : operations) {
      const std::string_view op = operation.op;
      if (op == "q") {
        saved.push_back(matrix);
      } else if (op == "Q") {
        if (!saved.empty()) {
          matrix = saved.back();
          saved.pop_back();
        }
      } else if (op == "cm") {
        concat(operation.operands, matrix);
      } else if (op == "Do") {
        place(operation.operands, resources, matrix, depth);
      } else if (paints_untracked(op)) {
        extent_.paints_other_content = true;
      }
    }
  }

 private:
  static void concat(const std::vector<ContentObject>& operands, Affine& matrix) {
    if (operands.size() < 6) return;
    double m[6];
    for (std::size_t i = 0; i < 6; ++i) {
      auto value = operands[i].number();
      if (!value) return;
      m[i] = *value;
    }
    // The new matrix applies before the old one: after a scale by 2, a shift by 10 moves the
    // origin to 20.
    matrix = compose(Affine{m[0], m[1], m[2], m[3], m[4], m[5]}, matrix);
  }

  // All four corners are needed since rotation or skew can make any of them the extreme: under 0 1
  // -1 0 0 0 the unit square spans x from -1 to 0.
  void add_corners(double x0, double y0, double x1, double y1, const Affine& matrix) {
    for (const Point corner : {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}}) {
      const Point p = matrix.apply(corner);
      extent_.add_point(p.x, p.y);
    }
  }

  static Object find_xobject(const std::vector<ContentObject>& operands, const Object& resources) {
    if (operands.empty()) return {};
    std::string name;
    if (const std::string* bytes = operands[0].name()) {
      name = *bytes;
    } else if (const auto* string = std::get_if<ContentString>(&operands[0].value)) {
      name = string->bytes;
    } else {
      return {};
    }
    // For a name that is empty or all slashes the search returns npos, and the cap turns that into
    // erasing the whole name.
    name.erase(0, std::min(name.find_first_not_of('/'), name.size()));
    const Object xobjects = resources.get("XObject");
    if (!xobjects.is_dict()) return {};
    Object found = xobjects.get(name);
    if (found.is_null()) found = xobjects.get("/" + name);
    return found.is_stream() ? found : Object{};
  }

  void place(const std::vector<ContentObject>& operands, const Object& resources,
             const Affine& matrix, std::uint32_t depth) {
    const Object xobject = find_xobject(operands, resources);
    if (xobject.is_null()) return;
    const Object subtype = xobject.get("Subtype");
    if (subtype.is_name("Image")) {
      add_corners(0, 0, 1, 1, matrix);
      return;
    }
    if (!subtype.is_name("Form")) return;
    Affine form_matrix;
    if (auto m = leading_numbers<6>(xobject.get("Matrix"))) {
      form_matrix = Affine{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
    }
    Affine combined = compose(form_matrix, matrix);
    // A form is clipped to its BBox, so the box bounds everything inside and the content need not
    // be read; text or paths in it do not raise the flag either.
    if (auto box = leading_numbers<4>(xobject.get("BBox"))) {
      add_corners((*box)[0], (*box)[1], (*box)[2], (*box)[3], combined);
      return;
    }
    if (depth >= limits::kMaxExtentFormDepth) return;
    // The depth limit alone would still let forms multiply: ten calls per form over five levels
    // make 100,000 visits. This count covers the whole walk, and passing it marks the extent as
    // unknown.
    if (++forms_walked_ > limits::kMaxExtentFormsWalked) {
      extent_.paints_other_content = true;
      return;
    }
    auto data = xobject.decode_stream(limits::kMaxDecodedStreamBytes);
    // When decoding fails, the raw bytes are tried as content under the same size cap.
    if (!data) data = xobject.raw_stream(limits::kMaxDecodedStreamBytes);
    if (!data) return;
    auto operations = parse_page_content(
        std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!operations) return;
    // A form without its own Resources looks names up in those of the content that calls it.
    const Object own = xobject.get("Resources");
    walk(*operations, own.is_dict() ? own : resources, combined, depth + 1);
  }

  ContentExtent& extent_;
  std::size_t forms_walked_ = 0;
};

}  // namespace

void ContentExtent::add_point(double x, double y) {
  // Dropping the whole point keeps the four bounds set together and free of NaN.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  min_x = min_x ? std::min(*min_x, x) : x;
  min_y = min_y ? std::min(*min_y, y) : y;
  max_x = max_x ? std::max(*max_x, x) : x;
  max_y = max_y ? std::max(*max_y, y) : y;
}

// Bounds and flag accumulate in `extent` across calls, while the count of walked forms starts
// again at zero each time.
void walk_content_extent(std::span<const ContentOperation> operations, const Object& resources,
                         Affine& matrix, std::uint32_t depth, ContentExtent& extent) {
  ExtentWalk(extent).walk(operations, resources, matrix, depth);
}

std::optional<Rect> extent_rect(const ContentExtent& extent) {
  if (extent.paints_other_content || !extent.min_x || !extent.min_y || !extent.max_x ||
      !extent.max_y) {
    return std::nullopt;
  }
  // A box without width or height is refused; the negated comparison refuses a NaN difference as
  // well.
  if (!(*extent.max_x - *extent.min_x > 0) || !(*extent.max_y - *extent.min_y > 0)) {
    return std::nullopt;
  }
  return Rect{*extent.min_x, *extent.min_y, *extent.max_x, *extent.max_y};
}

}  // namespace tunsel::pdf
