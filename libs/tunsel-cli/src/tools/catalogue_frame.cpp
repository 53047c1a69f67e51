/*
 * Assembles the catalogue's JSON from the inside out: single properties go into a properties
 * object, that into an input schema, and the schema into a tool definition. Nested objects are
 * taken by value and moved into place, so callers should move in what they no longer need. No
 * state is kept between calls.
 */
#include "catalogue_frame.h"

#include <iterator>
#include <string>
#include <utility>

#include "platform/text/number_form.h"

namespace tunsel::cli::catalogue {

Json schema_property(std::string_view type, std::string_view description) {
  Json property = Json::object();
  property["type"] = type;
  property["description"] = description;
  return property;
}

Json type_only(std::string_view type) {
  Json property = Json::object();
  property["type"] = type;
  return property;
}

Json enum_property(std::initializer_list<std::string_view> values, std::string_view description) {
  Json property = Json::object();
  property["type"] = "string";
  Json names = Json::array();
  for (std::string_view value : values) names.push_back(value);
  property["enum"] = std::move(names);
  property["description"] = description;
  return property;
}

Json common_pdf_properties(double default_dpi) {
  Json properties = Json::object();
  properties["path"] = schema_property("string", "The PDF file.");
  properties["first_page"] = schema_property("integer", "The first page (1-based). Default: 1.");
  properties["last_page"] =
      schema_property("integer", "The last page (1-based). Default: the last page.");
  properties["dpi"] =
      schema_property("number", "Resolution in dots per inch. Default: " +
                                    platform::text::shortest_decimal(default_dpi) + ".");
  properties["cmyk_profile"] =
      schema_property("string",
                      "Path of the output CMYK ICC profile. RGB colors are converted with it. "
                      "Without it, a simple formula is used.");
  properties["rgb_profile"] =
      schema_property("string", "Path of the RGB ICC profile of DeviceRGB colors. Default: sRGB.");
  return properties;
}

// Dropping several names depends on the order of the calls. From a, b, c, d, dropping a then b
// gives d, c; dropping b then a gives c, d.
void drop_shared_property(Json& properties, std::string_view name) {
  const std::string dropped(name);
  // Also keeps an empty object away from std::prev below, which needs at least one member.
  if (!properties.contains(dropped)) return;
  const std::string last = std::prev(properties.end()).key();
  const Json last_value = properties[last];
  Json kept = Json::object();
  for (const auto& [key, value] : properties.items()) {
    // Tested before the dropped name, so that when the last member is itself the dropped one, it
    // just disappears and nothing takes its place.
    if (key == last) continue;
    if (key == dropped)
      kept[last] = last_value;
    else
      kept[key] = value;
  }
  properties = std::move(kept);
}

// `required` is written even when it is empty, as []. Its names are not compared with
// `properties`, so the caller has to keep the two in step.
Json tool_input_schema(Json properties, std::initializer_list<std::string_view> required) {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  Json names = Json::array();
  for (std::string_view name : required) names.push_back(name);
  schema["required"] = std::move(names);
  return schema;
}

Json tool_definition(std::string_view name, std::string_view title, std::string_view description,
                     Json input_schema, bool read_only) {
  Json tool = Json::object();
  tool["name"] = name;
  tool["title"] = title;
  tool["description"] = description;
  tool["inputSchema"] = std::move(input_schema);
  Json annotations = Json::object();
  annotations["readOnlyHint"] = read_only;
  // This hint and the two after it are fixed, whatever `read_only` says.
  annotations["destructiveHint"] = false;
  annotations["idempotentHint"] = true;
  annotations["openWorldHint"] = false;
  tool["annotations"] = std::move(annotations);
  return tool;
}

}  // namespace tunsel::cli::catalogue
