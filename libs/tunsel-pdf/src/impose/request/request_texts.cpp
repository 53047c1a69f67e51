/*
 * Turns values of the imposition enumerations back into their request texts through the tables
 * that the request reader uses, so reading and writing agree; a value outside its table gives an
 * empty text.
 */
#include "impose/request/request_texts.h"

#include "tunsel-pdf/impose/request.h"

namespace tunsel::pdf::impose {

using namespace request_texts;

std::string_view bleed_type_name(BleedType value) { return name_of(kBleedTypes, value); }
std::string_view source_sizing_name(SourceSizing value) { return name_of(kSourceSizings, value); }
std::string_view source_scale_axis_name(SourceScaleAxis value) {
  return name_of(kScaleAxes, value);
}
std::string_view layout_mode_name(LayoutMode value) { return name_of(kLayoutModes, value); }
std::string_view finishing_mode_name(Mode value) { return name_of(kModes, value); }
std::string_view finisher_name(Finisher value) { return name_of(kFinishers, value); }

}  // namespace tunsel::pdf::impose
