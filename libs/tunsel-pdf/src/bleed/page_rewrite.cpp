/*
 * Turns a page of the run document into its bleed version, following a plan made elsewhere. The
 * page's streams and resources are gathered first; an artwork form may then replace them, and edge
 * images with their clips may be wrapped around whatever content results. Both steps share one
 * XObject dictionary, so the artwork step has to come first. Boxes, Contents and Resources go into
 * the page dictionary last, and any failed step ends the rewrite with its error.
 */
#include "tunsel-pdf/bleed/page_rewrite.h"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "object_writes.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/bleed/edge_image_objects.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit/pdf_numbers.h"

namespace tunsel::pdf {

namespace {

using bleed::push;
using bleed::put;
using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

// A new stream of plain content whose dictionary holds only Length.
EditResult<Object> add_content(EditDocument& doc, const std::string& content) {
  auto id = doc.add_stream(doc.new_dict(),
                           {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()},
                           platform::pdf::StreamBytes::Decoded);
  if (!id) return edit_failure("write-failed", id.error().message);
  return doc.reference(*id);
}

// An image XObject fills the unit square, so the matrix scales it to the rectangle's size and
// moves it to the lower left corner: 10,20 to 110,70 gives "100 0 0 50 10 20 cm". The q and Q keep
// that matrix from reaching the next image.
std::string placement(const EdgeImage& image, const std::string& name) {
  const Rect& r = image.placement;
  return fmt::format("q {} 0 0 {} {} {} cm /{} Do Q\n", format_pdf_number(r.x1 - r.x0),
                     format_pdf_number(r.y1 - r.y0), format_pdf_number(r.x0),
                     format_pdf_number(r.y0), name);
}

}  // namespace

EditResult<void> rewrite_bleed_page(RunDocument& docs, const BleedPagePlan& plan,
                                    const BleedImages* images, std::span<const Colorant> colorants,
                                    ArtworkInput* artwork) {
  EditDocument& run = docs.run;
  auto contents = page_content_streams(run, plan.page_id);
  if (!contents) return std::unexpected(contents.error());
  const Object page = run.reference(plan.page_id).resolve();
  if (!page.is_dict()) return edit_failure("write-failed", "the page is not a dictionary");
  auto inherited = inherited_page_entry(run, page, "Resources");
  Object resources =
      inherited && inherited->is_dict() && !inherited->is_stream() ? *inherited : run.new_dict();
  Object xobjects = xobject_resources(run, resources);

  if (artwork != nullptr) {
    // The page restarts with empty dictionaries, since its content is now a single call of the
    // form. The artwork is moved from here, so the caller must not use its value afterwards;
    // below, the pointer serves only as a flag.
    resources = run.new_dict();
    xobjects = run.new_dict();
    auto form = wrap_page_as_artwork_form(docs, std::move(*artwork));
    if (!form) return std::unexpected(form.error());
    if (auto ok = put(xobjects, "TunselArtwork", run.reference(*form)); !ok) return ok;
    auto call = add_content(run, "q /TunselArtwork Do Q\n");
    if (!call) return std::unexpected(call.error());
    contents = std::vector<Object>{*call};
  }
  std::vector<Object> new_contents = *contents;
  if (images != nullptr) {
    auto space = collect_bleed_colorants(run, colorants);
    if (!space) return std::unexpected(space.error());
    // Under the even-odd rule of W*, a point in both rectangles is crossed twice and falls outside
    // the clip. With the source inside the target, the images therefore paint only the ring
    // between them.
    std::string edges =
        "q\n" + format_rect_operands(plan.target) + format_rect_operands(plan.source) + "W* n\n";
    for (std::size_t k = 0; k < 4; ++k) {
      if (!images->edges[k]) continue;
      auto space_copy = copy_object(run, *space);
      if (!space_copy) return std::unexpected(space_copy.error());
      auto id = write_bleed_image_xobject(*images->edges[k], run, *space_copy);
      if (!id) return std::unexpected(id.error());
      // The page's own XObjects may already hold this name, and taking it over would make the old
      // content draw an edge image.
      const std::string name = unique_resource_name(xobjects, fmt::format("TunselBleed{}", k));
      if (auto ok = put(xobjects, name, run.reference(*id)); !ok) return ok;
      edges += placement(*images->edges[k], name);
    }
    edges += "Q\n";
    auto edge_stream = add_content(run, edges);
    if (!edge_stream) return std::unexpected(edge_stream.error());
    // Three nested rectangles under the even-odd rule hide just the ring: inside the source the
    // count is 3 and content shows, between source and target it is 2 and content is hidden,
    // outside the target it is 1 and content shows again. The q stays open here until the closing
    // stream.
    auto clip = add_content(run, "q\n" + format_rect_operands(plan.media_box) +
                                     format_rect_operands(plan.target) +
                                     format_rect_operands(plan.source) + "W* n\n");
    if (!clip) return std::unexpected(clip.error());
    // The leading line break keeps Q apart from the last token of the page's content.
    auto close = add_content(run, "\nQ\n");
    if (!close) return std::unexpected(close.error());
    new_contents.clear();
    new_contents.push_back(*edge_stream);
    new_contents.push_back(*clip);
    for (const Object& c : *contents) new_contents.push_back(c);
    new_contents.push_back(*close);
  }
  if (images != nullptr || artwork != nullptr) {
    if (auto ok = put(resources, "XObject", xobjects); !ok) return ok;
  }

  // The list is built in full before the loop looks at it, so all four boxes are attempted and the
  // first failure in this order is reported.
  for (auto ok : {put(page, "MediaBox", pdf_rect_array(run, plan.media_box)),
                  put(page, "CropBox", pdf_rect_array(run, plan.crop_box)),
                  put(page, "TrimBox", pdf_rect_array(run, plan.boxes.trim)),
                  put(page, "BleedBox", pdf_rect_array(run, plan.bleed_box))}) {
    if (!ok) return ok;
  }
  // New streams reach the page only through this branch, so a plan that comes with images or
  // artwork needs the flag set. Contents becomes an array even for a single stream.
  if (plan.needs_generation) {
    Object array = run.new_array();
    for (const Object& c : new_contents) {
      if (auto ok = push(array, c); !ok) return ok;
    }
    if (auto ok = put(page, "Contents", array); !ok) return ok;
    if (auto ok = put(page, "Resources", resources); !ok) return ok;
  }
  if (artwork != nullptr) {
    if (auto ok = put(page, "Group", copy_transparency_group(run)); !ok) return ok;
  }
  return {};
}

}  // namespace tunsel::pdf
