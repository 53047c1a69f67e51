/*
 * Reports the objects of a page for a given point and radius. object_json converts an inspected
 * object into an ObjectJson record, resolving colorant indexes to names and rounding measurements,
 * and the serialize functions then turn such records into JSON. The point report nests the object
 * records, which in turn nest inks, image and group. Rounding takes place in the first stage, so
 * the second writes the numbers as it finds them.
 */
#include "tunsel-cli/reports/inspect_report.h"

#include "platform/pdf/blend_mode_names.h"
#include "tunsel-cli/reports/rounded_values.h"

namespace tunsel::cli {
namespace {

// An image without alpha gives nullopt, which later reaches the alpha key through value_or_null.
// With no default label in the switch, a compiler can warn when a new kind lacks a case.
std::optional<std::string> alpha_text(ImageAlphaKind alpha) {
  switch (alpha) {
    case ImageAlphaKind::SoftMask: return "soft-mask";
    case ImageAlphaKind::Mask: return "mask";
    case ImageAlphaKind::None: break;
  }
  return std::nullopt;
}

}  // namespace

ObjectJson object_json(const InspectObject& object, const ColorantTable& colorants) {
  ObjectJson out;
  out.kind = std::string(object_kind_text(object.kind));
  out.depth = object.depth;
  out.bbox_pt = {round_to_step(object.bbox.x, 0.01), round_to_step(object.bbox.y, 0.01),
                 round_to_step(object.bbox.width, 0.01), round_to_step(object.bbox.height, 0.01)};
  for (const InspectInk& ink : object.inks) {
    // An ink index past the end of the table gives an empty name instead of an out-of-range read.
    // With four colorants, indexes 0 to 3 find a name and 4 gives an empty one. The entry is kept,
    // so the ink's value still shows.
    out.inks.push_back(InkValueJson{
        ink.colorant < colorants.size() ? colorants[ink.colorant].name : std::string(), ink.value});
  }
  out.overprint = object.overprint;
  out.white_overprint = object.white_overprint;
  out.opacity = object.opacity;
  out.blend_mode = std::string(platform::pdf::blend_mode_name(object.blend_mode));
  if (object.soft_mask) {
    // Kinds other than Alpha are written as luminosity, so a further kind would need a branch
    // here.
    out.soft_mask = *object.soft_mask == SoftMaskKind::Alpha ? "alpha" : "luminosity";
  }
  if (object.stroke_width) out.stroke_width_pt = round_to_step(*object.stroke_width, 0.001);
  if (object.image) {
    const InspectImage& image = *object.image;
    ObjectImageJson record;
    record.width = image.width;
    record.height = image.height;
    record.ppi_x = round_to_step(image.ppi_x, 0.1);
    record.ppi_y = round_to_step(image.ppi_y, 0.1);
    // The text has the form of a PDF indirect reference: object 12 of generation 0 becomes 12 0 R.
    // It stays unset for an image without an object.
    if (image.object) {
      record.object = std::to_string(image.object->number) + " " +
                      std::to_string(image.object->generation) + " R";
    }
    record.alpha = alpha_text(image.alpha);
    out.image = std::move(record);
  }
  if (object.group) out.group = GroupJson{object.group->isolated, object.group->knockout};
  return out;
}

Json serialize_ink_value_json(const InkValueJson& ink) {
  Json out = Json::object();
  out["name"] = ink.name;
  out["value"] = static_cast<double>(ink.value);
  return out;
}

Json serialize_object_image_json(const ObjectImageJson& image) {
  Json out = Json::object();
  out["width"] = image.width;
  out["height"] = image.height;
  out["ppi_x"] = image.ppi_x;
  out["ppi_y"] = image.ppi_y;
  out["object"] = platform::json::value_or_null(image.object);
  out["alpha"] = platform::json::value_or_null(image.alpha);
  return out;
}

Json serialize_group_json(const GroupJson& group) {
  Json out = Json::object();
  out["isolated"] = group.isolated;
  out["knockout"] = group.knockout;
  return out;
}

Json serialize_object_json(const ObjectJson& object) {
  Json out = Json::object();
  out["kind"] = object.kind;
  out["depth"] = object.depth;
  Json box = Json::array();
  for (const double v : object.bbox_pt) box.push_back(v);
  out["bbox_pt"] = std::move(box);
  Json inks = Json::array();
  for (const InkValueJson& ink : object.inks) inks.push_back(serialize_ink_value_json(ink));
  out["inks"] = std::move(inks);
  out["overprint"] = object.overprint;
  out["white_overprint"] = object.white_overprint;
  out["opacity"] = static_cast<double>(object.opacity);
  out["blend_mode"] = object.blend_mode;
  out["soft_mask"] = platform::json::value_or_null(object.soft_mask);
  // Optional fields keep their keys here and become null, so each object in the report has the
  // same set of keys.
  out["stroke_width_pt"] = object.stroke_width_pt ? Json(*object.stroke_width_pt) : Json(nullptr);
  out["image"] = object.image ? serialize_object_image_json(*object.image) : Json(nullptr);
  out["group"] = object.group ? serialize_group_json(*object.group) : Json(nullptr);
  return out;
}

Json serialize_inspect_point_report(const InspectPointReport& report) {
  Json out = serialize_report_head(report.head);
  out["file"] = report.file;
  out["page"] = report.page;
  out["x"] = report.x;
  out["y"] = report.y;
  out["radius"] = report.radius;
  out["width_pt"] = report.width_pt;
  out["height_pt"] = report.height_pt;
  // The empty case is spelled out so that it gives [] whatever converting an empty list would
  // yield.
  out["colorants"] = report.colorants.empty() ? Json::array() : Json(report.colorants);
  Json objects = Json::array();
  for (const ObjectJson& object : report.objects) objects.push_back(serialize_object_json(object));
  out["objects"] = std::move(objects);
  out["warnings"] = serialize_warnings(report.warnings);
  return out;
}

}  // namespace tunsel::cli
