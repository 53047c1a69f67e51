/*
 * Gathers the texts around the sheet preview from the viewer's state and a plan worked out
 * beforehand by plan_open_document. The plan supplies the sheet count and sidedness, while the
 * panel supplies the status or the warnings of the last preview.
 */
#include "tunsel-app/imposition/imposition_view_text.h"

#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/imposition_request.h"
#include "tunsel-app/imposition/number_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

ImpositionPlan plan_open_document(const Viewer& viewer) {
  return plan_imposition_preview(viewer.imposition.card().setup, viewer.view().page_count);
}

ImpositionViewTexts imposition_view_texts(const Viewer& viewer, const ImpositionPlan& plan) {
  const Language language = viewer.effective_language();
  const ImpositionPanel& panel = viewer.imposition;
  const Setup& setup = panel.card().setup;
  ImpositionViewTexts texts;
  texts.title =
      translate(language, "{0} · {1} × {2} mm",
                {lookup_translation_owned(language, sheet_format_name(setup)),
                 imposition_number_text(setup.sheet[0]), imposition_number_text(setup.sheet[1])});
  // A failed plan or a closed document leaves the counts at their initial values.
  if (plan && viewer.current().document) {
    texts.sheet_pages = plan->sheets.size();
    texts.two_sided = plan->two_sided;
  }
  // preview_sheet counts from zero, hence the plus one: sheet 0 of 4 reads "1 / 4". With no sheets
  // both numbers are zero.
  texts.sheet_page = translate(language, "Sheet page {0} / {1}",
                               {std::to_string(texts.sheet_pages > 0 ? panel.preview_sheet + 1 : 0),
                                std::to_string(texts.sheet_pages)});
  texts.stale = !viewer.imposition_preview_current() || panel.card().error.has_value();
  if (texts.stale) {
    // The most specific cause comes first: an error in the form, then a failed preview, then no
    // document. Only when none applies is the preview described as on its way.
    if (panel.card().error)
      texts.status_box = localize_message(*panel.card().error, language);
    else if (panel.imposition_status && panel.preview_failed)
      texts.status_box = localize_message(*panel.imposition_status, language);
    else if (!viewer.current().document_bytes)
      texts.status_box = lookup_translation_owned(language, "Open a PDF to preview this layout.");
    else
      texts.status_box = lookup_translation_owned(language, "Preparing sheet preview…");
  } else {
    // Reached only when imposition_preview_current() is true, which this dereference relies on.
    texts.warnings = panel.imposition_preview->result.warnings;
  }
  texts.footer =
      translate(language, "Imposition preview · finished {0} × {1} mm · source PDF is kept",
                {imposition_number_text(setup.item[0]), imposition_number_text(setup.item[1])});
  return texts;
}

// Sheet pages alternate sides, so an even index is a front: index 0 gives "1 · Front" and index 3
// gives "4 · Back".
std::string sheet_card_caption(std::uint64_t index, bool two_sided, Language language) {
  std::string caption = std::to_string(index + 1);
  if (two_sided)
    caption += lookup_translation_owned(language, index % 2 == 0 ? " · Front" : " · Back");
  return caption;
}

}  // namespace tunsel::app
