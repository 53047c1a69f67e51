// The artwork form of a bleed page whose transparency group blends outside CMYK: the page's
// operators, resources, group and annotation appearances move into the form TunselArtwork,
// which keeps the page's blending space, and the page gets a CMYK group of its own, so the
// CMYK and DeviceN edge images beside it are not blended through the page's space.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/bleed/annotation_forms.h"
#include "tunsel-pdf/bleed/run_document.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// Why a page is isolated: its group's colour space after the Default spaces, its Group
// dictionary and a copy of its resources (all bound to the document that was read).
struct ArtworkIsolation {
  platform::pdf::Object color_space;
  platform::pdf::Object group;
  platform::pdf::Object resources;
};

struct ArtworkInput {
  platform::pdf::Object group;      // the page's Group with I true and CS the resolved space
  platform::pdf::Object resources;  // the page's resources, copied
  std::string content;              // "q\n", each content stream and "\n", "Q\n"
  std::vector<AnnotationAppearance> annotations;
  Rect bbox;  // the MediaBox
};

// The page's Contents as stored: none, one stream, or the elements of an array. Errors:
// "write-failed" (no page dictionary), "invalid-pdf" "Page Contents must be a stream or an
// array of streams.".
EditResult<std::vector<platform::pdf::Object>> page_content_streams(
    const platform::pdf::EditDocument& doc, platform::pdf::ObjectId page);

// None when the page has no own Group with a CS, or when that space (through DefaultRGB,
// DefaultGray, DefaultCMYK of its resources) is of the CMYK family. Never fails.
std::optional<ArtworkIsolation> artwork_needs_isolation(const platform::pdf::EditDocument& doc,
                                                        platform::pdf::ObjectId page);

// The stream's bytes through its filters, at most `limit`. Errors: "content-too-large",
// "unsupported-content-filter".
EditResult<std::vector<std::uint8_t>> decode_original_content(const platform::pdf::Object& stream,
                                                              std::uint64_t limit);

// Gathers the operators (within 64 MiB) and the annotation appearances of the page.
EditResult<ArtworkInput> build_artwork_input(const platform::pdf::EditDocument& doc,
                                             platform::pdf::ObjectId page,
                                             const ArtworkIsolation& isolation,
                                             const PageBoxes& boxes);

// Adds the form TunselArtwork to the run document, the annotation appearances drawn after
// the page's operators; the content is compressed by the bleed's Flate rule.
EditResult<platform::pdf::ObjectId> wrap_page_as_artwork_form(RunDocument& docs,
                                                              ArtworkInput artwork);

// << /S /Transparency /CS /DeviceCMYK /I true /K false >>, the page's new group.
platform::pdf::Object copy_transparency_group(const platform::pdf::EditDocument& doc);

}  // namespace tunsel::pdf
