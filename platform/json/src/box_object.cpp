/*
 * Builds four-member JSON objects for a box, one under plain keys and one under keys ending in Mm;
 * the numbers go in unconverted and unchecked.
 */
#include "platform/json/box_object.h"

namespace tunsel::platform::json {

Json box_object(double x, double y, double width, double height) {
  Json out = Json::object();
  out["x"] = x;
  out["y"] = y;
  out["width"] = width;
  out["height"] = height;
  return out;
}

Json mm_box_object(double x, double y, double width, double height) {
  Json out = Json::object();
  out["heightMm"] = height;
  out["widthMm"] = width;
  out["xMm"] = x;
  out["yMm"] = y;
  return out;
}

}  // namespace tunsel::platform::json
