// The form of one item, the thing the sheet writer draws into each slot: wrapper forms that
// draw another form through the resource name "Src", the quarter turn, the bleed (mirrored
// copies around the trim, or the artwork scaled over trim and bleed), the form of one or two
// image objects, and image pixels grown by a bleed. Reals in content and arrays are single
// precision.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/image_source.h"
#include "tunsel-pdf/impose/job.h"

namespace tunsel::pdf::impose {

// A reusable form of the imposed document; its BBox is [0 0 width height].
struct PlacedForm {
  std::optional<Rect> trim_box;  // in the form's space
  platform::pdf::ObjectId object;
  double width = 0;
  double height = 0;
};

// A new form drawing `drawn` as /Src with `operations`. Error: "Failed to encode processed
// form: {}".
std::expected<PlacedForm, std::string> make_processed_form(
    platform::pdf::EditDocument& doc, platform::pdf::ObjectId drawn, double width, double height,
    std::span<const ContentOperation> operations, const std::optional<Rect>& trim_box);

// q, the clip rectangle, W n, the matrix, /Src Do, Q.
void write_clipped_placement(std::vector<ContentOperation>& operations, const Box& clip,
                             const Affine& matrix);

// A quarter turn clockwise when `turn` is set (the top edge becomes the right edge).
std::expected<PlacedForm, std::string> make_rotated_form(platform::pdf::EditDocument& doc,
                                                         const PlacedForm& form, bool turn);

// The item with its bleed and scale (the form itself when nothing is needed).
std::expected<PlacedForm, std::string> make_bleed_form(platform::pdf::EditDocument& doc,
                                                       const PlacedForm& form,
                                                       const ImpositionJob& job);

struct ImagePlacement {
  platform::pdf::ObjectId image;
  Affine matrix;
};

// The form of an image item (one or two image objects, drawn in order as /Im0, /Im1), turned
// and given its bleed. Records the size in the job (set_source_size). Error: "Failed to encode
// image form content: {}" and those of the wrappers.
std::expected<PlacedForm, std::string> make_image_item_form(
    platform::pdf::EditDocument& doc, ImpositionJob& job,
    std::span<const ImagePlacement> placements, double width, double height);

// The bleed in pixels across an image side of `pixels` shown over `side_pt` points: rounded,
// 0 unless all three are positive, at most 4294967295.
std::uint64_t item_bleed_pixels(std::uint32_t pixels, double bleed_pt, double side_pt);

// Decoded pixels grown by the job's bleed (content-aware, mirrored where that is refused; a
// JPEG item is returned as it is). Error: those of mirror_extend_raster.
std::expected<ImageItem, std::string> content_aware_item_bleed(ImageItem item,
                                                               const ImpositionJob& job);

}  // namespace tunsel::pdf::impose
