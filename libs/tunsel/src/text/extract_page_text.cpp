#include "platform/pdf/interpreter.h"
#include "text/text_device.h"
#include "tunsel/page_geometry.h"
#include "tunsel/record.h"
#include "tunsel/text.h"

namespace tunsel {
namespace {

// A dense page holds about a megabyte of glyphs. Grown glyph by glyph in fresh memory, each
// page's vector would fault its pages in anew at every doubling, which costs more than the
// extraction itself; so each thread hands the capacity of its last page on to the next,
// unless it grew past this many glyphs.
constexpr std::size_t kKeptGlyphCapacity = std::size_t{1} << 16;

std::vector<TextGlyph>& kept_glyph_storage() {
  thread_local std::vector<TextGlyph> storage;
  return storage;
}

}  // namespace

std::expected<ExtractedText, CoreError> extract_page_text(const SourceDocument& document,
                                                          std::size_t index,
                                                          std::uint8_t annotation_mode) {
  const std::size_t count = document.page_count();
  if (index >= count) return std::unexpected(CoreError{CoreError::PageMissing{index, count}});
  auto page = document.document.page(index);
  if (!page) return std::unexpected(CoreError{CoreError::PageMissing{index, count}});
  if (page->box_error) {
    return std::unexpected(CoreError{CoreError::PageUnusable{index, *page->box_error}});
  }
  const PageGeometry geometry = page_geometry(*page);

  // The annotation rules are recording's: the interpreter's annotation loop places each
  // appearance on its normalised Rect, and our own marked appearance forms in the content
  // run by the same mode.
  platform::pdf::InterpreterSettings settings;
  settings.render_annotations = annotation_mode != 0;
  settings.print_only = annotation_mode == 1;
  settings.group_verdict = [annotation_mode](const platform::pdf::Object& group) {
    return read_annotation_marker(group, annotation_mode);
  };

  text::TextDevice device(std::move(kept_glyph_storage()));
  {
    platform::pdf::Interpreter interpreter(document.document, device, geometry.page_transform,
                                           Rect{0, 0, geometry.width_pt, geometry.height_pt},
                                           std::move(settings));
    // Content the parser cannot read ends the page's text there; what came before stays.
    (void)interpreter.run_page(*page);
  }

  ExtractedText out;
  out.lines = dedup_text_lines(assemble_text_lines(device.glyphs()));
  out.glyphs_without_unicode = device.glyphs_without_unicode();
  out.glyph_count = device.glyphs().size() + device.glyphs_without_unicode();
  std::vector<TextGlyph> storage = device.take_glyphs();
  if (storage.capacity() <= kKeptGlyphCapacity) kept_glyph_storage() = std::move(storage);
  return out;
}

}  // namespace tunsel
