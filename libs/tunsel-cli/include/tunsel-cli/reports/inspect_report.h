// The inspect report "tunsel.inspect/1": the objects under a point of a page, topmost first,
// a group before its children. Every key is written; a missing value is null. Values are
// rounded when the records are built: "bbox_pt" to 0.01, "stroke_width_pt" to 0.001, "ppi_x"
// and "ppi_y" to 0.1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/page_manifest.h"
#include "tunsel/colorant.h"
#include "tunsel/inspect.h"

namespace tunsel::cli {

inline constexpr std::string_view kInspectSchema = "tunsel.inspect/1";

// {name, value}; the name is empty for an ink the page's colorant table does not hold.
struct InkValueJson {
  std::string name;
  float value = 0;
};

struct ObjectImageJson {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double ppi_x = 0;
  double ppi_y = 0;
  std::optional<std::string> object;  // "12 0 R"
  std::optional<std::string> alpha;   // "soft-mask" or "mask"
};

struct GroupJson {
  bool isolated = false;
  bool knockout = false;
};

struct ObjectJson {
  std::string kind;
  std::uint64_t depth = 0;
  std::array<double, 4> bbox_pt{};  // x, y, width, height
  std::vector<InkValueJson> inks;
  bool overprint = false;
  bool white_overprint = false;
  float opacity = 1;
  std::string blend_mode = "Normal";
  std::optional<std::string> soft_mask;  // "luminosity" or "alpha"
  std::optional<double> stroke_width_pt;
  std::optional<ObjectImageJson> image;
  std::optional<GroupJson> group;
};

struct InspectPointReport {
  ReportHead head = ReportHead::of(kInspectSchema);
  std::string file;
  std::uint64_t page = 1;
  double x = 0;
  double y = 0;
  double radius = 0;
  double width_pt = 0;
  double height_pt = 0;
  std::vector<std::string> colorants;
  std::vector<ObjectJson> objects;
  std::vector<WarningJson> warnings;
};

// The record of one found object, ink indices named from `colorants`, values rounded.
ObjectJson object_json(const InspectObject& object, const ColorantTable& colorants);

Json serialize_inspect_point_report(const InspectPointReport& report);
Json serialize_object_json(const ObjectJson& object);
Json serialize_ink_value_json(const InkValueJson& ink);
Json serialize_object_image_json(const ObjectImageJson& image);
Json serialize_group_json(const GroupJson& group);

}  // namespace tunsel::cli
