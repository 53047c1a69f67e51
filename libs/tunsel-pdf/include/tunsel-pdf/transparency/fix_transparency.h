// The transparency fix, written as one incremental update behind the unchanged input bytes:
// the blending spaces of pages that draw with transparency and of the listed form groups set
// to DeviceCMYK, and (with `preblend`) each transparent image on one solid colour replaced by
// an opaque CMYK image already composited onto that colour, with a hard mask where it was
// fully transparent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/pdf/object.h"
#include "tunsel-pdf/transparency/transparency_scan.h"

namespace tunsel::pdf {

struct FixTransparencyOptions {
  TransparencyScanOptions scan;
  bool keep_blending_space = false;  // false: blending spaces become CMYK
  bool preblend = false;
};

struct FixChange {
  // "page-blending-space", "page-blending-space-added", "form-blending-space",
  // "image-preblended"
  std::string code;
  std::optional<std::uint64_t> page;              // from 1; none for a form group
  std::optional<platform::pdf::ObjectId> object;  // the form or image
  std::string message;
  friend bool operator==(const FixChange&, const FixChange&) = default;
};

struct FixSkip {
  std::string code;  // the reason, e.g. "needs-cmyk-profile"
  std::uint64_t page = 0;
  std::optional<platform::pdf::ObjectId> object;  // none for an inline image
  std::string message;
  friend bool operator==(const FixSkip&, const FixSkip&) = default;
};

struct FixTransparencyResult {
  std::vector<std::uint8_t> bytes;  // the input plus the update, or the input when unchanged
  std::vector<FixChange> changes;   // in the order made
  std::vector<FixSkip> skipped;     // page and image order
  TransparencyAnalysis analysis;    // of the input
};

// Errors: those of scan_transparency; Write when the update cannot be saved (a file that
// opened only by repair takes none), or the output does not open or record again. The span
// form works on a copy of the bytes; the shared form reads the caller's buffer and lets it go
// once the update is saved, so a caller that hands its only reference over holds the input
// and the output together only while the update is made.
FixTransparencyResultOf<FixTransparencyResult> fix_transparency_in_pdf(
    std::span<const std::uint8_t> bytes, const FixTransparencyOptions& options);
FixTransparencyResultOf<FixTransparencyResult> fix_transparency_in_pdf(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, const FixTransparencyOptions& options);

// The first min(limit, size) values × 100 as whole numbers ("20", "0", "50").
std::vector<std::string> ink_percent_texts(std::span<const float> values, std::size_t limit);

}  // namespace tunsel::pdf
