// JSON form of the layout records of the impose report: the layout, its slots, the AeroCut
// finishing plan and factory machine layout, the source facts, the findings and the finishing
// options. Keys stand in the records' order; lengths are mm; a non-finite number becomes null
// when the tree is written. The records are read, never changed.
#pragma once

#include "platform/json/json.h"
#include "tunsel-pdf/impose/finishing.h"
#include "tunsel-pdf/impose/layout_report.h"
#include "tunsel-pdf/impose/request.h"

namespace tunsel::cli {

using platform::json::Json;

// "finishing" and "aero_cut" are left out when absent.
Json serialize_impose_layout(const pdf::impose::Layout& layout);
Json serialize_layout_slot(const pdf::impose::Slot& slot);
Json serialize_source_info(const pdf::impose::SourceInfo& source);
Json serialize_machine_layout(const pdf::impose::MachineLayout& machine);
// {code, severity, pages (left out when empty), message}.
Json serialize_impose_finding(const pdf::impose::ImpositionWarning& warning);
Json serialize_aerocut_plan(const pdf::impose::Plan& plan);
Json serialize_aerocut_block(const pdf::impose::Block& block);
Json serialize_guillotine_cuts(const pdf::impose::GuillotineCuts& cuts);
Json serialize_rect_xywh(const Box& rect);
// camelCase keys, as in the request; an absent gap or cut-mark position is null.
Json serialize_aerocut_options(const pdf::impose::Options& options);

}  // namespace tunsel::cli
