/*
 * Builds the mirrored bleed form as one content stream that draws the same source form under nine
 * matrices. Its `Src` resource points at the source form, so the artwork is stored once. The
 * source must already be an object of `doc`, and its scaled size and corner come from
 * `MirrorLayout`.
 */
#include "impose/sticker/export/mirror_form.h"

#include <array>
#include <vector>

#include "impose/writer/pdf_objects.h"
#include "tunsel-pdf/content/content_encoder.h"

namespace tunsel::pdf::impose::detail {

std::expected<ArtworkXObject, std::string> add_mirror_bleed_form(EditDocument& doc, ObjectId source,
                                                                 const MirrorLayout& m) {
  // An artwork point at x lands at 2 * edge - x, moved 0.25 pt into the trim. With bleed_x 10,
  // width 100 and ox 10, left is 10.25 and right is 209.75: the artwork's left edge at 10 is
  // mirrored to 10.25, its right edge at 110 to 109.75.
  const double left = 2 * m.bleed_x - m.ox + 0.25;
  const double right = 2 * (m.bleed_x + m.width) - m.ox - 0.25;
  const double bottom = 2 * m.bleed_y - m.oy + 0.25;
  const double top = 2 * (m.bleed_y + m.height) - m.oy - 0.25;
  const double sx = m.sx, sy = m.sy;
  // Two side copies, two for bottom and top, four corners, then the artwork. The artwork has to
  // stay last so that it covers the 0.25 pt strips where the copies reach into the trim.
  const std::array<Affine, 9> copies{{{-sx, 0, 0, sy, left, m.oy},
                                      {-sx, 0, 0, sy, right, m.oy},
                                      {sx, 0, 0, -sy, m.ox, bottom},
                                      {sx, 0, 0, -sy, m.ox, top},
                                      {-sx, 0, 0, -sy, left, bottom},
                                      {-sx, 0, 0, -sy, right, bottom},
                                      {-sx, 0, 0, -sy, left, top},
                                      {-sx, 0, 0, -sy, right, top},
                                      {sx, 0, 0, sy, m.ox, m.oy}}};
  std::vector<ContentOperation> ops;
  ops.reserve(copies.size() * 4);
  for (const Affine& copy : copies) {
    ops.push_back(op("q"));
    ops.push_back(op_matrix(copy));
    ops.push_back(op_do("Src"));
    ops.push_back(op("Q"));
  }
  auto encoded = encode_content_operations(ops);
  if (!encoded) {
    return std::unexpected("Failed to encode mirrored sticker bleed form: " +
                           encoded.error().message);
  }
  auto xobjects = pdf_dict(doc, {{"Src", doc.reference(source)}});
  if (!xobjects) return std::unexpected(xobjects.error());
  auto resources = pdf_dict(doc, {{"XObject", *xobjects}});
  if (!resources) return std::unexpected(resources.error());
  const double w = m.width + 2 * m.bleed_x, h = m.height + 2 * m.bleed_y;
  auto form = add_form(doc, w, h, std::nullopt, *resources, std::nullopt, *encoded);
  if (!form) return std::unexpected(form.error());
  return ArtworkXObject{*form, w, h};
}

}  // namespace tunsel::pdf::impose::detail
