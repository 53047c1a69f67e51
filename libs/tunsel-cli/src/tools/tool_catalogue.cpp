#include "tunsel-cli/tools/tool_catalogue.h"

#include "catalogue_frame.h"

namespace tunsel::cli {

platform::json::Json build_tool_list() {
  using namespace catalogue;
  // The order a client sees.
  Json tools = Json::array();
  tools.push_back(pdf_info_tool());
  tools.push_back(ink_coverage_tool());
  tools.push_back(extract_text_tool());
  tools.push_back(preflight_tool());
  tools.push_back(check_transparency_tool());
  tools.push_back(text_to_curves_tool());
  tools.push_back(flatten_pdf_tool());
  tools.push_back(fix_line_widths_tool());
  tools.push_back(fix_transparency_tool());
  tools.push_back(add_bleed_tool());
  tools.push_back(impose_tool());
  tools.push_back(impose_stickers_tool());
  tools.push_back(add_grommets_tool());
  tools.push_back(find_cut_lines_tool());
  tools.push_back(render_separations_tool());
  tools.push_back(render_preview_tool());
  tools.push_back(inspect_point_tool());
  Json list = Json::object();
  list["tools"] = std::move(tools);
  return list;
}

}  // namespace tunsel::cli
