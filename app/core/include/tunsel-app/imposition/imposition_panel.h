// The state of the imposition panel that the viewer owns: the card form and the preset
// browser's working copy, the preset lists, and the background preview with its keys and the
// save of imposed files. The viewer's operations on it are in viewer_imposition.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "tunsel-app/imposition/imposed_file_export.h"
#include "tunsel-app/imposition/imposition_preview.h"
#include "tunsel-app/imposition/preset_browser.h"
#include "tunsel-app/imposition/preset_library.h"
#include "tunsel-app/imposition/select_field.h"
#include "tunsel-app/imposition/setup_form.h"
#include "tunsel-app/viewer/zoom_rules.h"

namespace tunsel::app {

// The wait before a preview job starts, so that a burst of edits imposes once.
inline constexpr std::uint32_t kImpositionPreviewDelayMs = 200;

struct ImpositionPanel {
  std::array<SetupForm, 2> forms;  // 0 the card, 1 the preset browser's working copy
  PresetLists presets;
  std::string card_selection;
  std::string browser_selection;

  bool imposition_view = false;  // the canvas shows the imposed sheet
  std::uint64_t setup_revision = 0;
  std::uint64_t preview_sheet = 0;                      // from 0
  std::optional<ImpositionPreview> imposition_preview;  // the last good one
  std::optional<PreviewKey> preview_pending;            // the task that runs now
  std::optional<PreviewKey> preview_failed;             // not tried again for this key
  // The sheet view's zoom, fit and scroll, apart from the document's; its recentre request is
  // set by the fit buttons and by a preview of another document or setup.
  ViewState sheet_view;
  bool recenter_sheet_view = true;
  bool saving_imposed_file = false;
  std::optional<UiMessage> imposition_status;  // the panel's status line
  SelectState select;                          // the one open choice list of both forms
  PresetBrowserState browser;                  // the preset browser and its save dialog

  SetupForm& card() { return forms[0]; }
  const SetupForm& card() const { return forms[0]; }
};

// The panel at start: both forms on the default setup (the preset "cards-90x50"), the
// built-in presets listed, no preview.
ImpositionPanel apply_initial_preset();

// The preview job the viewer hands to the window after its wait.
struct ImpositionPreviewTask {
  PreviewKey key;
  Setup setup;
  SharedBytes document;
  std::optional<ImposedResult> reuse;
  SharedIccProfile cmyk_profile;
};

// What comes back: the job's parts with the sheet made ready for drawing, or its message.
struct ImpositionPreviewOutcome {
  std::expected<ImpositionPreviewParts, std::string> parts;
  SharedUiImage image;
};

struct ImposedFileSaveTask {
  ImposedFileKind kind = ImposedFileKind::ImposedPdf;
  std::filesystem::path path;
  std::optional<pdf::impose::Layout> report;  // the cut guide's; none for the imposed PDF
  SharedBytes imposed_pdf;
};

}  // namespace tunsel::app
