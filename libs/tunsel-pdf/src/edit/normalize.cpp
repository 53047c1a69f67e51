/*
 * Rewrites chosen pages of a PDF so that they display the same without Rotate or UserUnit: the
 * turn and scale move into a matrix placed in front of the page content, and the page boxes are
 * transformed to match. The entry point opens the bytes, lists the pages, asks the caller which
 * are used and passes those to normalize_page one by one. That function reads and checks the page,
 * derives the matrix, prepares boxes and content, and only then writes the page's entries. One
 * decode budget is shared by the pages of a document, and the first failure ends the whole run.
 */
#include "tunsel-pdf/edit/normalize.h"

#include <array>
#include <cmath>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit/pdf_numbers.h"

namespace tunsel::pdf {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

namespace {

constexpr const char* kRotationMessage = "PDF page rotation must be a multiple of 90 degrees";

using Failure = std::unexpected<std::string>;

// An Integer exactly, a Real through single precision (as the file holds it).
std::optional<double> number_of(const Object& value) {
  if (value.is_reference()) return std::nullopt;
  if (auto i = value.as_int()) return static_cast<double>(*i);
  if (auto r = value.as_number()) return static_cast<double>(static_cast<float>(*r));
  return std::nullopt;
}

// Rotate from the page or its nearest ancestor holding one; 0 when none does or the value is
// not a number.
double page_rotation(const EditDocument& doc, const Object& page) {
  std::unordered_set<std::uint32_t> visited;
  Object node = page;
  for (;;) {
    // The nearest entry ends the search even when its value is unusable; an ancestor's Rotate is
    // not tried instead.
    if (auto rotate = dictionary_entry(node, "Rotate")) {
      auto value = follow_reference(doc, *rotate);
      return value ? number_of(*value).value_or(0) : 0;
    }
    auto parent = dictionary_entry(node, "Parent");
    if (!parent || !parent->is_reference()) return 0;
    // A parent met twice means the chain loops, and the page then counts as unrotated.
    if (!visited.insert(parent->id()->number).second) return 0;
    auto next = follow_reference(doc, *parent);
    if (!next || next->is_stream() || !next->is_dict()) return 0;
    node = std::move(*next);
  }
}

// The page's own UserUnit; 1 when absent or not a number.
double page_unit(const EditDocument& doc, const Object& page) {
  auto unit = dictionary_entry(page, "UserUnit");
  if (!unit) return 1;
  auto value = follow_reference(doc, *unit);
  return value ? number_of(*value).value_or(1) : 1;
}

// The matrix that turns the page upright, at unit scale, with its box at the origin.
Affine upright_matrix(int rotation, double u, const PageBox& box) {
  const double x = box.x, y = box.y, w = box.width, h = box.height;
  switch (rotation) {
    // With u = 1 and a box of 600 by 800 at the origin this is {0, -1, 1, 0, 0, 600}. The corner
    // (0, 0) goes to (0, 600) and (600, 800) goes to (800, 0), so the result is 800 wide and 600
    // high.
    case 90: return {0, -u, u, 0, -u * y, u * (x + w)};
    case 180: return {-u, 0, 0, -u, u * (x + w), u * (y + h)};
    case 270: return {0, u, -u, 0, u * (y + h), -u * x};
    // Stands for rotation 0, since normalize_page refuses angles other than the four before
    // calling.
    default: return {u, 0, 0, u, -u * x, -u * y};
  }
}

// A box transformed by `m`, as the lowest and highest corners; nothing when the box is not an
// array of exactly four numbers.
std::optional<Rect> transformed_box(const std::vector<Object>& items, const Affine& m) {
  if (items.size() != 4) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = number_of(items[i]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  // All four corners are needed because a turn changes which one is lowest. It also makes the
  // order of the corners in the file irrelevant: [600 800 0 0] gives the same result as [0 0 600
  // 800].
  const std::array<std::array<double, 2>, 4> corners{
      {{v[0], v[1]}, {v[0], v[3]}, {v[2], v[1]}, {v[2], v[3]}}};
  Rect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const auto& [x, y] : corners) {
    const double tx = m.a * x + m.c * y + m.e;
    const double ty = m.b * x + m.d * y + m.f;
    out.x0 = std::min(out.x0, tx);
    out.y0 = std::min(out.y0, ty);
    out.x1 = std::max(out.x1, tx);
    out.y1 = std::max(out.y1, ty);
  }
  return out;
}

// The page's content with the operation "cm" of `m` in front: gathered, tokenized and encoded
// again.
std::expected<std::string, std::string> upright_content(const EditDocument& doc, const Object& page,
                                                        const Affine& m, DecodeBudget& budget) {
  // Stays empty when the page has no Contents, and the matrix is still put in front.
  std::string bytes;
  if (auto contents = dictionary_entry(page, "Contents")) {
    if (auto gathered = gather_page_contents(doc, *contents, bytes, budget); !gathered) {
      return std::unexpected(gathered.error().message);
    }
  }
  auto operations = parse_page_content(bytes);
  if (!operations) return std::unexpected(operations.error().message);
  ContentOperation cm{"cm", {}};
  cm.operands.reserve(6);
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
    cm.operands.push_back(content_real(static_cast<float>(v)));
  }
  // The matrix has to come first, because "cm" affects only the operations after it.
  operations->insert(operations->begin(), std::move(cm));
  auto encoded = encode_content_operations(*operations);
  if (!encoded) return std::unexpected(encoded.error().message);
  return std::move(*encoded);
}

// Reading, checking and encoding come before the first set_entry, so a failure in those steps
// leaves the page's own entries as they were. The budget runs on from earlier pages.
std::expected<void, std::string> normalize_page(EditDocument& doc, ObjectId id, BoxOrigin origin,
                                                DecodeBudget& budget) {
  auto found = get_object_checked(doc, doc.reference(id));
  if (!found) return Failure(found.error().message);
  if (found->is_stream() || !found->is_dict()) {
    return Failure(type_mismatch_error("Dictionary", object_type_name(*found)).message);
  }
  // Later lookups read this copy, while the changes go through a reference to the stored page.
  auto copy = copy_object(doc, *found);
  if (!copy) return Failure(copy.error().message);
  const Object& page = *copy;

  const double rotation = page_rotation(doc, page);
  if (!std::isfinite(rotation) || std::fmod(rotation, 90) != 0) return Failure(kRotationMessage);
  const double u = page_unit(doc, page);
  if (!std::isfinite(u) || !(u > 0)) return Failure("Invalid PDF UserUnit");
  // The order matters: page_box takes the first kind it finds, so CropBox serves as reference only
  // when no MediaBox array is found.
  static constexpr PageBoxKind kReference[] = {PageBoxKind::MediaBox, PageBoxKind::CropBox};
  auto box = page_box(doc, id, kReference);
  if (!box) return Failure(box.error());
  // fmod keeps the sign, so -90 stays -90 and becomes 270 by the addition, while 450 becomes 90.
  double turned = std::fmod(rotation, 360);
  if (turned < 0) turned += 360;
  const int r = static_cast<int>(turned);
  if (r != 0 && r != 90 && r != 180 && r != 270) return Failure(kRotationMessage);
  Affine m = upright_matrix(r, u, box->second);
  // Puts the box's lower left corner at its old position times the unit instead of at the origin.
  // For a box at (10, 20) with unit 2 and no rotation, the offset becomes 0 and the corner lands
  // on (20, 40).
  if (origin == BoxOrigin::Kept) {
    m.e += u * box->second.x;
    m.f += u * box->second.y;
  }
  // The matrix is the identity, so the page is left alone and its content is not decoded. A Rotate
  // of 360 stays as written in that case.
  if (r == 0 && u == 1 && m.e == 0 && m.f == 0) return {};

  static constexpr PageBoxKind kBoxes[] = {PageBoxKind::MediaBox, PageBoxKind::CropBox,
                                           PageBoxKind::TrimBox, PageBoxKind::BleedBox,
                                           PageBoxKind::ArtBox};
  // Boxes found on an ancestor are collected too and later written on the page itself. The
  // ancestor keeps its values, which other pages may still inherit.
  std::vector<std::pair<std::string_view, Rect>> boxes;
  for (PageBoxKind kind : kBoxes) {
    auto items = inherited_page_value(doc, page, page_box_key(kind));
    if (!items) continue;
    // A malformed box other than the reference box stays as it is.
    if (auto rect = transformed_box(*items, m)) boxes.emplace_back(page_box_key(kind), *rect);
  }

  auto content = upright_content(doc, page, m, budget);
  if (!content) return Failure(content.error());
  const std::string& bytes = *content;
  // The content goes into a new stream, so streams that the old Contents named stay intact for
  // other pages that share them.
  auto stream = doc.add_stream(doc.new_dict(),
                               {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                               platform::pdf::StreamBytes::Decoded);
  if (!stream) return Failure(stream.error().message);

  Object target = doc.reference(id);
  for (const auto& [key, rect] : boxes) {
    if (auto set = platform::pdf::set_entry(target, key, pdf_rect_array(doc, rect)); !set) {
      return Failure(set.error().message);
    }
  }
  // Rotate is set to 0 rather than removed, because without an entry of its own the page would
  // inherit an ancestor's rotation again.
  const std::pair<std::string_view, Object> entries[] = {{"Rotate", platform::pdf::int_object(0)},
                                                         {"UserUnit", platform::pdf::int_object(1)},
                                                         {"Contents", doc.reference(*stream)}};
  for (const auto& [key, value] : entries) {
    if (auto set = platform::pdf::set_entry(target, key, value); !set) {
      return Failure(set.error().message);
    }
  }
  return {};
}

}  // namespace

std::expected<EditDocument, std::string> normalize_source_pages(std::span<const std::uint8_t> bytes,
                                                                BoxOrigin origin) {
  return normalize_source_pages(bytes, origin,
                                [](std::size_t count) { return std::vector<bool>(count, true); });
}

// The callback gets the page count and returns flags in page order, or an error that ends the run
// before a page is touched.
std::expected<EditDocument, std::string> normalize_source_pages(std::span<const std::uint8_t> bytes,
                                                                BoxOrigin origin,
                                                                const PageUse& used) {
  auto doc = EditDocument::open_bytes(
      std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
  if (!doc) return Failure("Failed to parse PDF: " + doc.error().message);
  DecodeBudget budget;
  const std::vector<ObjectId> pages = collect_page_ids(*doc);
  auto wanted = used(pages.size());
  if (!wanted) return Failure(std::move(wanted.error()));
  // Pages past the end of the flags count as unused, and surplus flags are ignored.
  for (std::size_t i = 0; i < pages.size() && i < wanted->size(); ++i) {
    if (!(*wanted)[i]) continue;
    // A used page that cannot be measured stops the source, naming the page.
    if (auto reason = doc->document().page_box_error(pages[i])) {
      return Failure(fmt::format("page {}: {}", i + 1, *reason));
    }
    // On failure the document, with any pages already changed, is dropped and only the message is
    // returned.
    if (auto done = normalize_page(*doc, pages[i], origin, budget); !done) {
      return Failure(done.error());
    }
  }
  return std::move(*doc);
}

}  // namespace tunsel::pdf
