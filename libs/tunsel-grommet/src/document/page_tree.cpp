/*
 * Walks the page tree from the trailer's /Root and produces the pages in reading order. An
 * explicit stack holds one frame per open /Pages node, carrying its remaining kids and the
 * attributes they inherit. Each kid is fetched, classified and then either turned into a page
 * record or opened as a new frame. A frame is closed when its kids run out, and its declared count
 * must then match the pages found. Limits on nodes, depth and count, and a set of visited
 * references, bound the walk.
 */
#include "tunsel-grommet/strict/page_tree.h"

#include <set>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"

namespace tunsel::grommet {
namespace {

StrictError unsupported(std::string message) {
  return StrictError::unsupported_structure(std::move(message));
}

// An open /Pages node. next indexes the kid to visit, and pages_before is the number of pages
// already collected when the node was opened, which lets the closing check count those below it.
struct PageTreeFrame {
  std::vector<ObjRef> kids;
  std::size_t next = 0;
  ObjRef node;
  std::uint64_t count = 0;
  std::uint64_t pages_before = 0;
  InheritedAttributes inherited;
};

// Goes through the stream reader, so a node that carries stream data has its bounds checked and
// its end location completed. Such a node is accepted, and its dictionary is used like any other.
Strict<FetchedObject> fetch_page_tree_node(StrictDocument& document, ObjRef ref) {
  auto read = resolve_stream_length(document, ref.num, ref.generation);
  if (!read) return std::unexpected(read.error());
  switch (read->kind) {
    case StreamReadResult::Kind::Absent:
      return std::unexpected(
          unsupported(fmt::format("the page tree node {} is missing", ref.text())));
    case StreamReadResult::Kind::NotAStream: return std::move(read->object);
    case StreamReadResult::Kind::Stream: break;
  }
  return std::move(read->stream.object);
}

// Collects what the walk needs from a node without visiting its kids. /Count and /Kids may be
// indirect, but every kid must be a reference, because the walk detects cycles by object number
// and generation.
Strict<PageTreeFrame> open_pages_node(StrictDocument& document, ObjRef ref, const PdfDict& node,
                                      std::uint64_t pages_so_far,
                                      const InheritedAttributes& parent) {
  PageTreeFrame frame;
  frame.node = ref;
  frame.pages_before = pages_so_far;
  const PdfObject* count = dict_get(node, "Count");
  if (count == nullptr)
    return std::unexpected(
        unsupported(fmt::format("the /Pages node {} has no /Count", ref.text())));
  auto count_value = resolve_shared(document, *count);
  if (!count_value) return std::unexpected(count_value.error());
  const auto* c = (*count_value)->as_integer();
  if (c == nullptr || *c < 0) {
    return std::unexpected(
        unsupported(fmt::format("the /Count of {} is a {}", ref.text(), type_name(**count_value))));
  }
  // The cast is sound because negative counts were refused above. Exceeding the limit is reported
  // as its own kind of error, apart from malformed structure.
  if (static_cast<std::uint64_t>(*c) > limits::kMaxPageCount) {
    return std::unexpected(
        StrictError::limit_exceeded(fmt::format("the /Count of {} is {}", ref.text(), *c)));
  }
  frame.count = static_cast<std::uint64_t>(*c);
  const PdfObject* kids = dict_get(node, "Kids");
  if (kids == nullptr)
    return std::unexpected(unsupported(fmt::format("the /Kids of {} is not an array", ref.text())));
  auto kids_value = resolve_shared(document, *kids);
  if (!kids_value) return std::unexpected(kids_value.error());
  const PdfArray* array = (*kids_value)->as_array();
  if (array == nullptr)
    return std::unexpected(unsupported(fmt::format("the /Kids of {} is not an array", ref.text())));
  frame.kids.reserve(array->size());
  for (const auto& e : *array) {
    const ObjRef* kid = e.as_ref();
    if (kid == nullptr) {
      return std::unexpected(
          unsupported(fmt::format("a /Kids entry of {} is a {}", ref.text(), type_name(e))));
    }
    frame.kids.push_back(*kid);
  }
  // Read once per node; its kids all start from this result, so an inherited box is not resolved
  // again for each page.
  auto inherited = read_inherited_attributes(document, parent, node);
  if (!inherited) return std::unexpected(inherited.error());
  frame.inherited = std::move(*inherited);
  return frame;
}

}  // namespace

// Returns true for a page and false for an inner node. A /Type of Page wins even if /Kids is
// present.
Strict<bool> check_pages_node(const PdfDict& node, ObjRef ref) {
  const PdfObject* type = dict_get(node, "Type");
  // /Type is not resolved here, so an indirect or non-name value counts as absent and /Kids
  // decides.
  if (type != nullptr && type->as_name() != nullptr) {
    const Bytes& name = type->as_name()->bytes;
    if (name == "Page") return true;
    if (name == "Pages") {
      if (dict_has(node, "Kids")) return false;
      return std::unexpected(
          unsupported(fmt::format("the /Pages node {} has no /Kids", ref.text())));
    }
    return std::unexpected(unsupported(
        fmt::format("the page tree node {} has /Type /{}", ref.text(), bytes_text(name))));
  }
  return !dict_has(node, "Kids");
}

Strict<PdfDict> read_trailer_root(StrictDocument& document) {
  const PdfObject* root = dict_get(document.trailer, "Root");
  if (root == nullptr) return std::unexpected(unsupported("the trailer has no /Root"));
  auto value = resolve_shared(document, *root);
  if (!value) return std::unexpected(value.error());
  if (const auto* d = (*value)->as_dict()) return *d;
  return std::unexpected(unsupported(fmt::format("/Root is a {}", type_name(**value))));
}

Strict<PageTree> read_page_tree(StrictDocument& document) {
  auto catalog = read_trailer_root(document);
  if (!catalog) return std::unexpected(catalog.error());
  const auto root = dict_get_ref(*catalog, "Pages");
  if (!root) return std::unexpected(unsupported("the Catalog has no /Pages reference"));
  PageTree tree;
  tree.root = *root;
  // Seeded with the root, so a kid that points back to it is caught as a cycle. The node count
  // starts at 1 for the same reason.
  std::set<ObjRef> visited{*root};
  std::uint64_t nodes = 1;
  // One context serves the whole walk, which lets resource facts found for one page be reused by
  // later ones.
  WalkContext context{document, {}, {}};

  auto root_node = fetch_page_tree_node(document, *root);
  if (!root_node) return std::unexpected(root_node.error());
  const PdfDict* root_dict = root_node->value->as_dict();
  if (root_dict == nullptr)
    return std::unexpected(unsupported("the root /Pages is not a dictionary"));
  auto root_is_page = check_pages_node(*root_dict, *root);
  if (!root_is_page) return std::unexpected(root_is_page.error());
  if (*root_is_page)
    return std::unexpected(unsupported("the root /Pages is a page, not a /Pages node"));
  auto root_frame = open_pages_node(document, *root, *root_dict, 0, InheritedAttributes{});
  if (!root_frame) return std::unexpected(root_frame.error());
  std::vector<PageTreeFrame> stack;
  stack.push_back(std::move(*root_frame));

  while (!stack.empty()) {
    // This reference into the vector becomes invalid when a frame is pushed below, so the kid,
    // parent and inherited attributes are copied out first.
    PageTreeFrame& frame = stack.back();
    if (frame.next == frame.kids.size()) {
      // Counts pages at any depth under the node: opened with 3 pages collected and closed with 8,
      // it must declare 5.
      const std::uint64_t below = tree.pages.size() - frame.pages_before;
      if (below != frame.count) {
        return std::unexpected(
            unsupported(fmt::format("the /Count of {} is {}, but {} pages are below it",
                                    frame.node.text(), frame.count, below)));
      }
      stack.pop_back();
      continue;
    }
    const ObjRef kid = frame.kids[frame.next++];
    const ObjRef parent = frame.node;
    const InheritedAttributes inherited = frame.inherited;
    if (++nodes > limits::kMaxPageTreeNodes) {
      return std::unexpected(StrictError::limit_exceeded(
          fmt::format("the page tree has more than {} nodes", limits::kMaxPageTreeNodes)));
    }
    // Checked before the fetch, so a repeated node is refused without being read, even when it is
    // a shared page and not a loop.
    if (!visited.insert(kid).second) {
      return std::unexpected(unsupported(
          fmt::format("the page tree reaches {} twice (a cycle or a shared node)", kid.text())));
    }
    auto node = fetch_page_tree_node(document, kid);
    if (!node) return std::unexpected(node.error());
    const PdfDict* dict = node->value->as_dict();
    if (dict == nullptr) {
      return std::unexpected(unsupported(
          fmt::format("the page tree node {} is a {}", kid.text(), type_name(*node->value))));
    }
    auto is_page = check_pages_node(*dict, kid);
    if (!is_page) return std::unexpected(is_page.error());
    if (*is_page) {
      // The current size serves as the zero-based index, so a record's index equals its position
      // in tree.pages.
      auto record = read_page_attributes(context, tree.pages.size(), kid, parent, *node, inherited);
      if (!record) return std::unexpected(record.error());
      tree.pages.push_back(std::move(*record));
      continue;
    }
    // Tested before the push, so the stack, whose first frame is the root, never holds more than
    // kMaxPageTreeDepth frames. Pages do not count as a level.
    if (stack.size() >= limits::kMaxPageTreeDepth) {
      return std::unexpected(StrictError::limit_exceeded(
          fmt::format("the page tree is deeper than {} levels", limits::kMaxPageTreeDepth)));
    }
    // Passes the current page total as the new frame's pages_before; opening it before another
    // page is added keeps the closing count right.
    auto opened = open_pages_node(document, kid, *dict, tree.pages.size(), inherited);
    if (!opened) return std::unexpected(opened.error());
    stack.push_back(std::move(*opened));
  }
  return tree;
}

}  // namespace tunsel::grommet
