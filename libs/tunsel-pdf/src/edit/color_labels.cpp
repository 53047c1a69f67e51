/*
 * Answers colour questions about a document: which CMYK profile its output intents carry, which
 * family a colour space belongs to, how to label an image's colours, and which groups serve as
 * soft masks. Lookups that fail yield null, no value or a label such as "unreadable" instead of an
 * error. The image test at RGB or Lab compares the label text, so changing a label's wording
 * changes its result.
 */
#include "tunsel-pdf/edit/color_labels.h"

#include <utility>
#include <vector>

#include "platform/text/utf8.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

namespace {

ColorSpaceFamily other(std::string text) {
  return ColorSpaceFamily{ColorSpaceFamily::Kind::Other, std::move(text)};
}

// A reference is turned down even if it leads to that name.
bool is_direct_name(const Object& value, std::string_view name) {
  return !value.is_reference() && value.is_name(name);
}

// The profile of a DestOutputProfile stream: its decoded data, or its stored bytes when the
// filter fails. The reader decodes damaged Flate data leniently (a warning and what came
// out), so a decoded result that is no profile counts as a failed decode too.
SharedIccProfile stream_profile(const Object& stream) {
  const std::size_t cap = platform::pdf::limits::kMaxIccProfileBytes;
  if (!stream.get("Filter").is_null()) {
    if (auto decoded = stream.decode_stream(cap)) {
      if (auto profile = IccProfile::from_bytes(std::move(*decoded))) return *profile;
    }
  }
  // Reached when there is no filter, when decoding fails or when the decoded bytes are no profile;
  // the stored bytes get the same size cap.
  auto raw = stream.raw_stream(cap);
  if (!raw) return nullptr;
  auto profile = IccProfile::from_bytes(std::move(*raw));
  return profile ? *profile : nullptr;
}

}  // namespace

// The first intent with a readable CMYK profile wins. Intents that are damaged, lack a profile or
// hold one for another data space are passed over, and null means that none was left.
SharedIccProfile output_intent_profile(const EditDocument& doc) {
  auto catalog = follow_reference(doc, doc.trailer().get("Root"));
  if (!catalog || !catalog->is_dict()) return nullptr;
  auto intents = follow_reference(doc, catalog->get("OutputIntents"));
  if (!intents || intents->is_stream() || !intents->is_array()) return nullptr;
  for (std::size_t i = 0; i < intents->size(); ++i) {
    auto intent = follow_reference(doc, intents->at(i));
    if (!intent || intent->is_stream() || !intent->is_dict()) continue;
    auto entry = dictionary_entry(*intent, "DestOutputProfile");
    auto stream = entry ? follow_reference(doc, *entry) : std::nullopt;
    if (!stream || !stream->is_stream()) continue;
    auto profile = stream_profile(*stream);
    if (profile && profile->data_space() == IccDataSpace::Cmyk) return profile;
  }
  return nullptr;
}

// Reads N from the stream in the array's second element. The array's name is not checked here, and
// N is returned as stored, so callers have to deal with odd counts.
std::optional<std::int64_t> icc_component_count(const EditDocument& doc, const Object& space) {
  auto array = follow_reference(doc, space);
  if (!array || !array->is_array() || array->size() < 2) return std::nullopt;
  auto stream = follow_reference(doc, array->at(1));
  if (!stream || !stream->is_stream()) return std::nullopt;
  auto n = follow_reference(doc, stream->get("N"));
  if (!n) return std::nullopt;
  return n->as_int();
}

ColorSpaceFamily color_space_family(const EditDocument& doc, const Object& space) {
  auto value = follow_reference(doc, space);
  if (!value) return other("unreadable");
  std::optional<std::string> name;
  const bool is_array = !value->is_stream() && value->is_array();
  if (value->is_name()) {
    // The family name is the value itself or the first element of an array, as in [/ICCBased
    // stream]. A first element that is a reference is not followed and ends as "unknown".
    name = value->as_name();
  } else if (is_array && value->size() > 0 && !value->at(0).is_reference()) {
    name = value->at(0).as_name();
  }
  if (!name) return other("unknown");
  using Kind = ColorSpaceFamily::Kind;
  // CMYK, RGB and G are the short names that inline images use.
  if (*name == "DeviceCMYK" || *name == "CalCMYK" || *name == "CMYK") return {Kind::Cmyk, {}};
  if (*name == "DeviceRGB" || *name == "CalRGB" || *name == "RGB") return {Kind::Rgb, {}};
  if (*name == "DeviceGray" || *name == "CalGray" || *name == "G") return {Kind::Gray, {}};
  if (*name == "ICCBased" && is_array) {
    // The component count stands for the family: N = 3 gives RGB. A missing or unreadable N counts
    // as 0 and, like 2 or 5, is labelled "ICCBased".
    switch (icc_component_count(doc, *value).value_or(0)) {
      case 1: return {Kind::Gray, {}};
      case 3: return {Kind::Rgb, {}};
      case 4: return {Kind::Cmyk, {}};
      default: return other("ICCBased");
    }
  }
  // Other spaces go by their own name, so [/Lab ...] is labelled "Lab". The name passes through
  // valid_utf8 because a PDF name may hold arbitrary bytes.
  return other(platform::text::valid_utf8(*name));
}

std::string color_family_label(const ColorSpaceFamily& family) {
  switch (family.kind) {
    case ColorSpaceFamily::Kind::Cmyk: return "CMYK";
    case ColorSpaceFamily::Kind::Rgb: return "RGB";
    case ColorSpaceFamily::Kind::Gray: return "Gray";
    case ColorSpaceFamily::Kind::Other: return family.other;
  }
  return family.other;
}

std::string image_color_label(const EditDocument& doc, const Object& image) {
  auto space = dictionary_entry(image, "ColorSpace");
  // The short key of inline images is consulted only when the full one is absent.
  if (!space) space = dictionary_entry(image, "CS");
  if (space) {
    auto value = follow_reference(doc, *space);
    if (value && !value->is_stream() && value->is_array() && value->size() >= 2 &&
        is_direct_name(value->at(0), "Indexed")) {
      // [/Indexed /DeviceRGB ...] becomes "Indexed RGB", which is_rgb_or_lab_image does not
      // accept, as it compares whole labels.
      return "Indexed " + color_family_label(color_space_family(doc, value->at(1)));
    }
    return color_family_label(color_space_family(doc, *space));
  }
  // Looked at only without a colour space, since a stencil mask has none. JPX images may leave the
  // space out too, because their data can carry it, hence the last label.
  Object mask = image.get("ImageMask");
  if (!mask.is_reference() && mask.as_bool() == true) return "stencil mask";
  return "unknown (JPX)";
}

bool is_rgb_or_lab_image(const EditDocument& doc, const Object& image) {
  const std::string label = image_color_label(doc, image);
  return label == "RGB" || label == "Lab";
}

bool is_transparency_group(const Object& group) {
  return is_direct_name(group.get("S"), "Transparency");
}

// A soft mask is recognised by its shape anywhere in the document: a dictionary whose S is Alpha
// or Luminosity and whose G is a reference. The set holds the ids behind those G entries. The
// explicit stack keeps deeply nested values from using up the call stack.
ObjectIdSet soft_mask_group_ids(const EditDocument& doc) {
  ObjectIdSet ids;
  struct Pending {
    Object value;
    std::size_t depth;
  };
  std::vector<Pending> stack;
  for (ObjectId id : doc.object_ids()) {
    // Each indirect object is a root of its own: the walk never follows a reference.
    Object root = doc.document().object(id.number);
    stack.push_back(Pending{std::move(root), 0});
    while (!stack.empty()) {
      Pending current = std::move(stack.back());
      stack.pop_back();
      const Object& value = current.value;
      // Only a root can be a reference here, as children are filtered before they are pushed.
      if (value.is_reference()) continue;
      const bool is_dict = value.is_dict();
      if (!is_dict && !value.is_array()) continue;
      if (is_dict) {
        Object s = value.get("S");
        Object g = value.get("G");
        if ((is_direct_name(s, "Alpha") || is_direct_name(s, "Luminosity")) && g.is_reference()) {
          if (auto target = g.id()) ids.insert(*target);
        }
      }
      // The limit stops the descent, not the test above: a value at exactly the maximum depth is
      // still examined, but its children are not.
      if (current.depth + 1 > limits::kMaxSoftMaskScanDepth) continue;
      const std::size_t n = value.size();
      for (std::size_t i = 0; i < n; ++i) {
        Object child = is_dict ? value.value_at(i) : value.at(i);
        // Referenced children get their turn as roots, and plain values such as numbers cannot
        // contain a mask.
        if (!child.is_reference() && (child.is_dict() || child.is_array())) {
          stack.push_back(Pending{std::move(child), current.depth + 1});
        }
      }
    }
  }
  return ids;
}

}  // namespace tunsel::pdf
