/*
 * Records one page of a document into a display list, together with its colorants, warnings and,
 * on request, text bounds per font. The public functions lead to record_checked_page, which
 * validates the page, prepares a RecordingContext and runs an interpreter that draws into a
 * PageRecorder. Clip and page group are opened before the content runs and closed in reverse order
 * after it, and then the results are moved out of the context. Failures come back as a CoreError,
 * including memory that runs out midway.
 */
#include <new>
#include <string>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/interpreter.h"
#include "record/page_recorder/page_recorder.h"
#include "recording_context.h"
#include "tunsel/page_geometry.h"
#include "tunsel/record.h"

namespace tunsel {
namespace {

// The visible box as a closed rectangle in page space.
SharedPath page_clip_path(const platform::pdf::PageEntry& page, const Affine& transform) {
  return std::make_shared<const Path>(transform_path(rectangle_path(visible_box(page)), transform));
}

bool page_group_knockout(const platform::pdf::PageEntry& page) {
  return page.dict.get("Group").get("K").as_bool().value_or(false);
}

}  // namespace

// Gives 2 when the group has no usable marker, whatever the mode. With a usable one, mode 0 gives
// 0, mode 1 gives 1 only if Flags contains the bit of value 4, and other modes give 1. In mode 1,
// Flags 6 gives 1 and Flags 3 gives 0.
std::uint8_t read_annotation_marker(const platform::pdf::Object& group,
                                    std::uint8_t annotation_mode) {
  platform::pdf::Object marker = group.get("TunselAnnotationAppearance");
  if (!marker.is_dict()) return 2;
  // A missing Version is an empty optional, which also compares unequal to 1.
  if (marker.get("Version").as_int() != 1) return 2;
  auto flags = marker.get("Flags").as_int();
  if (!flags) return 2;
  if (annotation_mode == 0) return 0;
  if (annotation_mode == 1) return (*flags & 4) ? 1 : 0;
  return 1;
}

std::expected<RecordedPage, CoreError> record_page_content(const SourceDocument& document,
                                                           std::size_t index,
                                                           const RecordOptions& options,
                                                           bool collect_text) {
  // Callers of this overload don't want the group outcomes, so they are dropped here.
  GroupOutcomes outcomes;
  return record_page_content(document, index, options, collect_text, outcomes);
}

namespace {

std::expected<RecordedPage, CoreError> record_checked_page(const SourceDocument& document,
                                                           std::size_t index,
                                                           const RecordOptions& options,
                                                           bool collect_text,
                                                           GroupOutcomes& outcomes) {
  const std::size_t count = document.page_count();
  if (index >= count) return std::unexpected(CoreError{CoreError::PageMissing{index, count}});
  // An index within the count can still yield no page, which is reported as the same error.
  auto page = document.document.page(index);
  if (!page) return std::unexpected(CoreError{CoreError::PageMissing{index, count}});
  if (page->box_error) {
    return std::unexpected(CoreError{CoreError::PageUnusable{index, *page->box_error}});
  }
  const PageGeometry geometry = page_geometry(*page);

  platform::pdf::InterpreterSettings settings;
  settings.render_annotations = options.annotation_mode != 0;
  settings.print_only = options.annotation_mode == 1;
  const std::uint8_t mode = options.annotation_mode;
  // The mode is captured by value because the callback is copied into the context and moved into
  // the interpreter, so it must not refer to a local.
  settings.group_verdict = [mode](const platform::pdf::Object& group) {
    return read_annotation_marker(group, mode);
  };

  record::RecordingContext context;
  // Page content and luminosity content get the same colour options; only the luminosity flag set
  // below tells the two apart.
  for (InkContext* ink : {&context.inks, &context.luminosity_inks}) {
    ink->cmyk_profile = options.cmyk_profile;
    ink->rgb_profile = options.rgb_profile;
    ink->black_point_compensation = options.black_point_compensation != 0;
    ink->convert_spots = options.convert_spots != 0;
  }
  context.luminosity_inks.luminosity = true;
  context.collect_text = collect_text;
  context.document = &document.document;
  context.document_glyphs = document.glyphs.get();
  // This copy must be made before settings is moved into the interpreter below; tiling cells build
  // their own interpreters from it.
  context.content_settings = settings;

  record::PageRecorder recorder(context, 0, false);
  recorder.add_clip_path(page_clip_path(*page, geometry.page_transform), FillRule::NonZero);
  const bool page_group = page_group_knockout(*page);
  // A knockout page group becomes one isolated frame around all the content, opened inside the
  // page clip.
  if (page_group) recorder.push_group_frame({.isolated = true, .knockout = true});

  {
    platform::pdf::Interpreter interpreter(document.document, recorder, geometry.page_transform,
                                           Rect{0, 0, geometry.width_pt, geometry.height_pt},
                                           std::move(settings));
    // Content the parser cannot read is skipped; what came before it stays recorded.
    (void)interpreter.run_page(*page);
  }

  if (page_group) {
    // pop_group_frame closes the innermost frame, so text knockout frames still open must go
    // first, or it would close one of them instead of the page group.
    recorder.close_text_knockout_frames();
    recorder.pop_group_frame();
  }
  recorder.pop_clip();

  RecordedPage out;
  // Also closes any group still open, so the list is complete when it is handed over.
  out.display_list = recorder.close_all_groups();
  out.colorants = std::move(context.colorants);
  out.width_pt = geometry.width_pt;
  out.height_pt = geometry.height_pt;
  out.warnings = context.warnings;
  if (collect_text) out.text_bounds_by_font = std::move(context.text_bounds_by_font);
  // Reached only on success; the early error returns leave the caller's outcomes unchanged.
  outcomes = context.group_outcomes;
  return out;
}

}  // namespace

std::expected<RecordedPage, CoreError> record_page_content(const SourceDocument& document,
                                                           std::size_t index,
                                                           const RecordOptions& options,
                                                           bool collect_text,
                                                           GroupOutcomes& outcomes) {
  // Memory that runs out anywhere in the recording fails it: a page with part of its content
  // must never pass for the whole page.
  try {
    return record_checked_page(document, index, options, collect_text, outcomes);
  } catch (const std::bad_alloc&) {
    // The index counts from zero but the message from one, so index 0 reads as page 1.
    return std::unexpected(CoreError{
        CoreError::Inner{"out of memory while recording page " + std::to_string(index + 1)}});
  }
}

std::expected<RecordedPage, CoreError> record_page(const SourceDocument& document,
                                                   std::size_t index,
                                                   const RecordOptions& options) {
  auto page = record_page_content(document, index, options, false);
  if (page) page->text_bounds_by_font.clear();
  return page;
}

}  // namespace tunsel
