// The pieces every tool object of the catalogue is made of. Objects are insertion-ordered:
// the order in which members are added here is the order a client reads.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/json/json.h"

namespace tunsel::cli::catalogue {

using platform::json::Json;

// {"type": type, "description": description}.
Json schema_property(std::string_view type, std::string_view description);

// {"type": type} alone (the inner properties of a region, the items of an array).
Json type_only(std::string_view type);

// {"type": "string", "enum": [values], "description": description}.
Json enum_property(std::initializer_list<std::string_view> values, std::string_view description);

// path, first_page, last_page, dpi, cmyk_profile, rgb_profile with their shared texts;
// `default_dpi` goes into the dpi text in its shortest form ("Default: 96.").
Json common_pdf_properties(double default_dpi);

// Removes `name` from `properties` the way the shared list is trimmed: the member that is
// last at that moment takes the removed member's place. So dropping dpi from the shared six
// leaves rgb_profile before cmyk_profile, which is the order the catalogue advertises.
void drop_shared_property(Json& properties, std::string_view name);

// {"type": "object", "properties": ..., "required": [...]}, and no other keyword, so further
// arguments are not forbidden.
Json tool_input_schema(Json properties, std::initializer_list<std::string_view> required);

// The tool object: name, title, description, inputSchema, annotations (four hints, of which
// only readOnlyHint differs between tools).
Json tool_definition(std::string_view name, std::string_view title, std::string_view description,
                     Json input_schema, bool read_only);

// The read-only tools.
Json pdf_info_tool();
Json ink_coverage_tool();
Json extract_text_tool();
Json preflight_tool();
Json check_transparency_tool();
Json find_cut_lines_tool();
Json render_preview_tool();
Json inspect_point_tool();

// The properties of check_transparency, which fix_transparency starts from.
Json check_transparency_properties();

// The tools that write files.
Json text_to_curves_tool();
Json flatten_pdf_tool();
Json fix_line_widths_tool();
Json fix_transparency_tool();
Json add_bleed_tool();
Json impose_tool();
Json impose_stickers_tool();
Json add_grommets_tool();
Json render_separations_tool();

}  // namespace tunsel::cli::catalogue
