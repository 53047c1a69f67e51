// Where a PDF's transparency can change colours on some RIPs: transparent images lying on one
// solid colour, and transparency groups (of pages and forms) that blend in a space other than
// CMYK or leave the space to the RIP. The scan records every page, finds its transparent
// images, renders the page under each at a low resolution to see whether the background is
// solid, and reads the blending spaces from the document's objects. A page's recording is
// held only while its images are sampled, so a long document costs one page at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit/color_labels.h"
#include "tunsel-pdf/limits.h"
#include "tunsel/blend.h"
#include "tunsel/ink/icc_profile.h"
#include "tunsel/record.h"
#include "tunsel/recorded_page.h"
#include "tunsel/source_document.h"
#include "tunsel/transparent_images.h"

namespace tunsel::pdf {

struct TransparencyScanOptions {
  double sample_dpi = 50;  // resolution of the backdrop renders
  SharedIccProfile cmyk_profile;
  SharedIccProfile rgb_profile;
  // The recording switches of RecordOptions, passed through.
  std::uint8_t annotation_mode = 1;
  std::uint8_t black_point_compensation = 1;
  std::uint8_t convert_spots = 0;
  // Without a CMYK profile, record through the document's CMYK output intent.
  bool use_output_intent = true;
  // Backdrop renders of one scan; images past it count as not on a solid background.
  std::uint64_t max_backdrop_renders = limits::kMaxBackdropRenders;
};

// The blending space of a page's transparency group; none: not set (no group, no CS).
using BlendingSpace = std::optional<ColorSpaceFamily>;

struct TransparencyImageInfo {
  std::string color;             // image_color_label, "unknown" (unreadable), "inline"
  std::uint64_t placements = 1;  // transparent uses of the same XObject in the document
  std::optional<platform::pdf::ObjectId> object;  // none for an inline image
  float opacity = 1;
  bool soft_mask = false;  // the image's own soft mask (alpha samples)
  bool solid_background = false;
  BlendMode blend_mode = BlendMode::Normal;
};

struct TransparencyPageInfo {
  std::uint64_t page = 0;  // from 1
  bool transparency = false;
  BlendingSpace blending_space;
  std::vector<TransparencyImageInfo> images;  // painting order
};

struct FormGroupInfo {
  platform::pdf::ObjectId object;   // the form XObject
  ColorSpaceFamily blending_space;  // never CMYK
};

struct TransparencyAnalysis {
  std::vector<TransparencyPageInfo> pages;  // every page, in order
  std::vector<FormGroupInfo> form_groups;
  bool has_cmyk_output_intent = false;
};

struct ScannedImage {
  TransparentImage image;
  std::optional<std::vector<float>> background;  // per colorant; none: not one solid colour
};

struct PageScan {
  std::vector<ScannedImage> images;
};

// What the fix works from: the loaded document (the base of its incremental update), the
// analysis, the images of each page and the page map. The recordings are not kept (a long
// document would hold every page's decoded images at once): `source` and `record` record a
// page again, the same as the scan saw it (scanned_page_recording).
struct TransparencyScan {
  platform::pdf::EditDocument document;
  TransparencyAnalysis analysis;
  std::vector<PageScan> pages;
  std::vector<platform::pdf::ObjectId> page_map;  // page number − 1 → page object
  std::uint64_t backdrop_renders = 0;             // the work counted against the limit
  SourceDocument source;                          // the same bytes, opened for recording
  RecordOptions record;                           // the recording options the scan used
};

struct FixTransparencyError {
  enum class Kind : std::uint8_t { Read, Encrypted, Write };
  Kind kind = Kind::Read;
  std::string text;  // the underlying error (Read, Write)
  friend bool operator==(const FixTransparencyError&, const FixTransparencyError&) = default;
};

template <typename T>
using FixTransparencyResultOf = std::expected<T, FixTransparencyError>;

// "cannot read the PDF file: {}", "the PDF file is encrypted", "cannot write the fixed PDF
// file: {}".
std::string fix_transparency_error(const FixTransparencyError& error);

// Errors: Read (the reader's, opener's or recorder's text), Encrypted (the file needs a
// password, or names an encryption dictionary). The span form scans a copy of the bytes; the
// shared form shares them, so the caller's buffer is the only one (none reads as empty).
FixTransparencyResultOf<TransparencyScan> scan_transparency(std::span<const std::uint8_t> bytes,
                                                            const TransparencyScanOptions& options);
FixTransparencyResultOf<TransparencyScan> scan_transparency(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, const TransparencyScanOptions& options);

// Page `index` (from 0) of a scan recorded again, as the scan recorded it: the item indices
// of its ScannedImages point into it. Errors: Read, as the scan's.
FixTransparencyResultOf<RecordedPage> scanned_page_recording(const TransparencyScan& scan,
                                                             std::size_t index);

// The scan's analysis alone; nothing else is kept. Being read-only, it also reads a file
// encrypted with an empty user password; Encrypted is then only a file that needs a password.
FixTransparencyResultOf<TransparencyAnalysis> analyze_transparency(
    std::span<const std::uint8_t> bytes, const TransparencyScanOptions& options);
FixTransparencyResultOf<TransparencyAnalysis> analyze_transparency(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, const TransparencyScanOptions& options);

// An image on a solid background under a blending space other than CMYK (not set counts).
bool transparency_page_at_risk(const TransparencyPageInfo& page);
// Some page at risk, or a form group listed while some page uses transparency.
bool transparency_at_risk(const TransparencyAnalysis& analysis);

// "not set", "CMYK", "RGB", "Gray" or the Other text.
std::string blending_space_name(const BlendingSpace& space);

}  // namespace tunsel::pdf
