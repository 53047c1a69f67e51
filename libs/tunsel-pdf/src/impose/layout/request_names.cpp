/*
 * Maps the enums of an imposition request to fixed upper-case names, which the layout report uses
 * for bleed type and layout mode. Each function is a plain switch that returns a view of a string
 * literal, so the result stays valid for the whole run and needs no freeing.
 */
#include "tunsel-pdf/impose/request.h"

namespace tunsel::pdf {

// The switches have no default label, so a compiler with switch warnings enabled can point out an
// enumerator that was added without a name.
std::string_view bleed_type_name(BleedType value) {
  switch (value) {
    case BleedType::NoBleed: return "NO_BLEED";
    case BleedType::BleedIncluded: return "BLEED_INCLUDED";
    case BleedType::OnePointFiveMmScale: return "ONE_POINT_FIVE_MM_SCALE";
    case BleedType::TwoMmMirror: return "TWO_MM_MIRROR";
    case BleedType::DifferentialDiffusion: return "DIFFERENTIAL_DIFFUSION";
    case BleedType::ContentAwareFast: return "CONTENT_AWARE_FAST";
  }
  return "";
}

std::string_view source_sizing_name(SourceSizing value) {
  switch (value) {
    case SourceSizing::PreserveOriginalSize: return "PRESERVE_ORIGINAL_SIZE";
    case SourceSizing::FitOutputBox: return "FIT_OUTPUT_BOX";
  }
  return "";
}

std::string_view source_scale_axis_name(SourceScaleAxis value) {
  switch (value) {
    case SourceScaleAxis::Auto: return "AUTO";
    case SourceScaleAxis::Width: return "WIDTH";
    case SourceScaleAxis::Height: return "HEIGHT";
  }
  return "";
}

// The manual assignment error in assign_pages_by_pattern spells out N_UP and CUT_STACK by hand, so
// renaming those here means changing that text too.
std::string_view layout_mode_name(LayoutMode value) {
  switch (value) {
    case LayoutMode::StepAndRepeat: return "STEP_AND_REPEAT";
    case LayoutMode::Booklet: return "BOOKLET";
    case LayoutMode::NUp: return "N_UP";
    case LayoutMode::CutStack: return "CUT_STACK";
    case LayoutMode::Shuffle: return "SHUFFLE";
    case LayoutMode::DutchCut: return "DUTCH_CUT";
  }
  return "";
}

std::string_view finishing_mode_name(Mode value) {
  switch (value) {
    case Mode::Free: return "FREE";
    case Mode::AerocutOnly: return "AEROCUT_ONLY";
    case Mode::AerocutGuillotine: return "AEROCUT_GUILLOTINE";
  }
  return "";
}

std::string_view finisher_name(Finisher value) {
  switch (value) {
    case Finisher::Guillotine: return "GUILLOTINE";
    case Finisher::AutomaticCutter: return "AUTOMATIC_CUTTER";
  }
  return "";
}

}  // namespace tunsel::pdf
