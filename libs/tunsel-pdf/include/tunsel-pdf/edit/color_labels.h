// Readers of a document's colour facts for the transparency check and fix, flatten and the
// bleed generator: the CMYK profile of its output intent, the family and report label of a
// colour space, transparency groups and the forms that serve as soft masks. None fails:
// anything unreadable gives nothing, false or a fixed label.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit/object_lookup.h"  // follow_reference
#include "tunsel/ink/icc_profile.h"

namespace tunsel::pdf {

struct ColorSpaceFamily {
  enum class Kind : std::uint8_t { Cmyk, Rgb, Gray, Other };
  Kind kind = Kind::Other;
  // For Other: the family's name ("Lab", "Separation", "ICCBased" ...), or "unknown" (no
  // colour space name or array) or "unreadable" (the value cannot be resolved).
  std::string other;
  friend bool operator==(const ColorSpaceFamily&, const ColorSpaceFamily&) = default;
};

// The first output intent, in array order, whose DestOutputProfile parses as a CMYK profile
// (the decoded data, or the stored bytes when decoding fails or gives no profile); null when
// there is none.
SharedIccProfile output_intent_profile(const platform::pdf::EditDocument& doc);

ColorSpaceFamily color_space_family(const platform::pdf::EditDocument& doc,
                                    const platform::pdf::Object& space);

// "CMYK", "RGB", "Gray", or the Other text.
std::string color_family_label(const ColorSpaceFamily& family);

// N of the profile stream of an ICCBased array (its second element); nothing when unreadable.
std::optional<std::int64_t> icc_component_count(const platform::pdf::EditDocument& doc,
                                                const platform::pdf::Object& space);

// The colour label of an image dictionary in reports: "CMYK", "RGB", "Gray", "Indexed RGB"
// (and the other Indexed bases), "stencil mask", "unknown (JPX)", or its family's name.
std::string image_color_label(const platform::pdf::EditDocument& doc,
                              const platform::pdf::Object& image);

// True when the image's label is exactly "RGB" or "Lab".
bool is_rgb_or_lab_image(const platform::pdf::EditDocument& doc,
                         const platform::pdf::Object& image);

// True when the dictionary's S is the name Transparency (a reference is not followed).
bool is_transparency_group(const platform::pdf::Object& group);

struct ObjectIdLess {
  bool operator()(platform::pdf::ObjectId a, platform::pdf::ObjectId b) const {
    return std::tie(a.number, a.generation) < std::tie(b.number, b.generation);
  }
};
using ObjectIdSet = std::set<platform::pdf::ObjectId, ObjectIdLess>;

// Every object some soft-mask dictionary (S Alpha or Luminosity, G a reference) names as its
// group, found in every object of the document and the values nested in it (references not
// followed; values nested deeper than limits::kMaxSoftMaskScanDepth are skipped).
ObjectIdSet soft_mask_group_ids(const platform::pdf::EditDocument& doc);

}  // namespace tunsel::pdf
