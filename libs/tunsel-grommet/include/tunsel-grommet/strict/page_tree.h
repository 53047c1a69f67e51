// The Catalog and the page tree, walked depth-first with an explicit stack into the pages in
// document order. Only a proper tree is accepted: every node reached once, every /Count equal
// to the pages below it, at most `limits::kMaxPageTreeDepth` levels and
// `limits::kMaxPageTreeNodes` nodes.
#pragma once

#include <vector>

#include "tunsel-grommet/strict/page_facts.h"

namespace tunsel::grommet {

struct PageTree {
  std::vector<PageRecord> pages;
  ObjRef root;
};

Strict<PdfDict> read_trailer_root(StrictDocument& document);
Strict<PageTree> read_page_tree(StrictDocument& document);
// Whether the node is a page (true) or a /Pages node (false).
Strict<bool> check_pages_node(const PdfDict& node, ObjRef ref);

}  // namespace tunsel::grommet
