/*
 * Runs a text-to-curves or line-width edit over the selected pages of a PDF. The bytes are parsed
 * twice: content is read and interpreted from the source, while changes go to the output under the
 * same object numbers. Each page gets one new content stream, its own resources and rewritten
 * annotation appearances. What the interpreter reports through callbacks is collected in
 * SharedReports and judged after the last page. Only then is the output saved, so a failure or a
 * cancellation returns no bytes.
 */
#include "tunsel-pdf/fix/prepress_edit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "fix/content_rewriter.h"
#include "fix/edit_context.h"
#include "fix/stream_rewriting.h"
#include "platform/pdf/edit_object.h"
#include "platform/pdf/rewrite_device.h"
#include "tunsel-pdf/content/edit_resource_document.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/content/resource_entries.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;

// The fourteen standard PDF fonts. Names are compared exactly, so a name with a subset prefix or a
// style suffix of another spelling does not match.
constexpr std::array<std::string_view, 14> kStandardFonts = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Symbol",      "ZapfDingbats"};

PdfEditError cancelled() {
  return PdfEditError{"cancelled", "PDF editing cancelled. No output was written."};
}

PdfEditError write_failed(const platform::pdf::PdfError& error) {
  return PdfEditError{"write-failed", error.message};
}

// What the interpreter reports during the edit, from any of its contexts.
struct SharedReports {
  // Set once a standard name is accepted and not cleared again, so it speaks for the whole edit
  // and not for one page.
  std::atomic<bool> substituted{false};
  // Guards `warnings`, which the warning callback appends to; the flag above is atomic and needs
  // no lock.
  std::mutex lock;
  std::vector<std::uint8_t> warnings;
};

// A font that cannot be loaded draws no glyphs: widening strokes needs none, and text to curves
// refuses on its own the text whose outlines it must write ("font-unavailable"), so a font
// selected but never shown, or shown only as empty strings, stops neither edit.
bool stops_edit(platform::pdf::InterpreterWarning warning) {
  switch (warning) {
    case platform::pdf::InterpreterWarning::FontUnloadable:
    case platform::pdf::InterpreterWarning::FontNotEmbedded: return false;
  }
  // Every other warning means something may be missing from the result, so it stops the edit.
  return true;
}

// Both callbacks hold the shared pointer by value, which keeps the reports alive as long as any
// copy of the settings. The font cache is likewise created once and shared by the interpreters of
// all pages.
platform::pdf::InterpreterSettings edit_settings(const std::shared_ptr<SharedReports>& reports) {
  platform::pdf::InterpreterSettings settings;
  settings.font_cache = std::make_shared<platform::pdf::FontCache>();
  // Accepts only the standard names. It notes the substitution when the font is resolved, before
  // it is known whether any of its glyphs will be drawn.
  settings.font_resolver = [reports](std::string_view base_font) {
    const bool standard =
        std::find(kStandardFonts.begin(), kStandardFonts.end(), base_font) != kStandardFonts.end();
    if (standard) reports->substituted = true;
    return standard;
  };
  settings.warning = [reports](platform::pdf::InterpreterWarning warning) {
    if (!stops_edit(warning)) return;
    std::lock_guard guard(reports->lock);
    reports->warnings.push_back(static_cast<std::uint8_t>(warning));
  };
  return settings;
}

double user_unit(const Object& page) {
  // The page's own entry only: UserUnit is not inherited.
  const auto value = dictionary_entry(page.resolve(), "UserUnit");
  if (!value) return 1;
  const auto number = value->resolve().as_number();
  // Zero, negative, infinite and NaN units count as 1, since the value becomes the page's scale.
  if (!number || !(*number > 0) || !std::isfinite(*number)) return 1;
  return *number;
}

// The page's resources in the interpreter's view: the nearest node of the page tree that has a
// dictionary under "Resources".
Object interpreter_page_resources(const Object& page) {
  Object node = page.resolve();
  // The bound on hops ends the walk when Parent entries form a loop.
  for (std::size_t hops = 0; hops < limits::kMaxInheritanceNodes && node.is_dict(); ++hops) {
    Object resources = node.get("Resources");
    if (resources.is_dict()) return resources;
    node = node.get("Parent").resolve();
  }
  return Object();
}

// Builds an editable copy of the resources, inherited ones included. A page that has none anywhere
// gets an empty dictionary, while a failed lookup or a value of the wrong type is an error.
EditResult<ContentDict> page_resources(const EditDocument& source, ObjectId page) {
  auto inherited = lookup_inherited_entry(source, page, "Resources");
  if (!inherited) return std::unexpected(inherited.error());
  if (!*inherited) return ContentDict{};
  auto dict = get_dictionary(source, **inherited);
  if (!dict) return std::unexpected(dict.error());
  return fix::stream_dictionary(*dict);
}

// Converts the value into an object of the output before storing it, since `dict` belongs to that
// document.
EditResult<void> set_output_entry(EditDocument& output, const Object& dict, std::string_view key,
                                  const ContentObject& value) {
  auto object = edit_object_from(output, value);
  if (!object) return std::unexpected(object.error());
  if (auto set = platform::pdf::set_entry(dict, key, *object); !set)
    return std::unexpected(write_failed(set.error()));
  return {};
}

// An absent Rect, or one that is not an array of four, gives no value and lets the edit go on.
// Four entries of which one is not a number are an error.
EditResult<std::optional<Rect>> annotation_rect(const Object& annotation) {
  const auto stored = dictionary_entry(annotation, "Rect");
  if (!stored) return std::optional<Rect>{};
  const Object rect = stored->resolve();
  if (!rect.is_array() || rect.size() != 4) return std::optional<Rect>{};
  double out[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto v = pdf_number(rect.at(i));
    if (!v) return std::unexpected(v.error());
    out[i] = *v;
  }
  return std::optional<Rect>{Rect{out[0], out[1], out[2], out[3]}};
}

// The annotations of one page, their appearances rewritten from `origin` (a context in the
// page's initial state).
EditResult<void> rewrite_annotations(fix::EditContext& context, ObjectId page_id,
                                     const Object& interpreter_resources,
                                     const platform::pdf::Interpreter& origin,
                                     const Affine& page_ctm) {
  const Object page = context.source.reference(page_id).resolve();
  const auto annots_value = dictionary_entry(page, "Annots");
  if (!annots_value) return {};
  auto annots = get_object_checked(context.source, *annots_value);
  if (!annots) return std::unexpected(annots.error());
  // Anything but an array is refused instead of skipped, so the page is not written with its
  // annotations left unedited.
  if (!annots->is_array()) {
    return std::unexpected(type_mismatch_error("Array", object_type_name(*annots)));
  }
  ContentArray entries;
  for (std::size_t i = 0; i < annots->size(); ++i) {
    const Object entry = annots->at(i);
    auto annotation = get_dictionary(context.source, entry);
    if (!annotation) return std::unexpected(annotation.error());
    auto rect = annotation_rect(*annotation);
    if (!rect) return std::unexpected(rect.error());
    auto dict = fix::stream_dictionary(*annotation);
    if (!dict) return std::unexpected(dict.error());
    if (const auto ap_value = dictionary_entry(*annotation, "AP")) {
      auto ap = get_dictionary(context.source, *ap_value);
      if (!ap) return std::unexpected(ap.error());
      // Read from the source again, because rewrite_page has moved its own copy into the content
      // rewriter.
      auto fallback = page_resources(context.source, page_id);
      if (!fallback) return std::unexpected(fallback.error());
      ContentDict appearances;
      // Each entry of AP is rewritten, not just the normal appearance, so the rollover and down
      // states match it.
      for (std::size_t k = 0; k < ap->size(); ++k) {
        auto rewritten = fix::rewrite_appearance_form(
            context, ap->value_at(k), *fallback, interpreter_resources, origin, page_ctm, *rect);
        if (!rewritten) return std::unexpected(rewritten.error());
        appearances.push_back(ContentEntry{ap->key_at(k), std::move(*rewritten)});
      }
      set_entry(*dict, "AP", ContentObject{std::move(appearances)});
    }
    auto object = edit_object_from(context.output, ContentObject{std::move(*dict)});
    if (!object) return std::unexpected(object.error());
    // An indirect annotation is replaced under its own number, so references to it from elsewhere
    // in the file still lead to the edited one. This relies on the output having the source's
    // numbering.
    if (entry.is_reference()) {
      const ObjectId id = entry.id().value_or(ObjectId{});
      if (auto set = context.output.set_object(id.number, *object); !set)
        return std::unexpected(write_failed(set.error()));
      entries.push_back(
          ContentObject{ContentReference{id.number, static_cast<std::uint16_t>(id.generation)}});
    } else {
      // A direct annotation becomes a new object, so the new Annots array holds references only.
      auto id = context.output.add_object(*object);
      if (!id) return std::unexpected(write_failed(id.error()));
      entries.push_back(ContentObject{ContentReference{id->number, 0}});
    }
  }
  // Stores a new array on the page itself. If the old one was an indirect object, that object is
  // left as it was.
  return set_output_entry(context.output, context.output.reference(page_id), "Annots",
                          ContentObject{std::move(entries)});
}

// Edits one page: its content first, then its Contents and Resources in the output, and last its
// annotations. An error part way leaves the output half changed, which does no harm because
// run_prepress_edit then returns without saving it.
EditResult<void> rewrite_page(fix::EditContext& context, ObjectId page_id) {
  const Object page = context.source.reference(page_id);
  if (!page.resolve().is_dict()) {
    return std::unexpected(type_mismatch_error("Dictionary", object_type_name(page.resolve())));
  }
  const double unit = user_unit(page);
  // Scales user space to points, so that widths compare with the minimum at their real size. With
  // a UserUnit of 2, a line of width 0.2 counts as 0.4 points.
  const Affine page_ctm{unit, 0, 0, unit, 0, 0};
  // Bounds this wide keep the page box from limiting what the interpreter handles.
  constexpr double kFar = 1.0e9;
  platform::pdf::RewriteDevice device;
  platform::pdf::Interpreter interpreter(context.source.document(), device, page_ctm,
                                         Rect{-kFar, -kFar, kFar, kFar}, context.settings);
  // Annotations start from the page's initial state, not from what its content leaves.
  platform::pdf::RewriteDevice annotation_device;
  // Must be taken before the content runs, because the rewrite changes the state of `interpreter`.
  auto annotation_context = interpreter.child(annotation_device, page_ctm, false);

  auto resources = page_resources(context.source, page_id);
  if (!resources) return std::unexpected(resources.error());
  const Object interpreter_resources = interpreter_page_resources(page);
  std::string content;
  // A page without Contents goes on with an empty string, so its annotations are still edited.
  if (const auto contents = dictionary_entry(page.resolve(), "Contents")) {
    if (auto gathered =
            gather_page_contents(context.source, *contents, content, context.decode_budget);
        !gathered) {
      return std::unexpected(gathered.error());
    }
  }
  auto rewritten =
      fix::rewrite_content_stream(context, content, std::move(*resources), interpreter_resources,
                                  interpreter, device, neutral_extgstate());
  if (!rewritten) return std::unexpected(rewritten.error());
  // However many streams the page's Contents had, they were joined into one string and are
  // replaced by this single stream.
  auto stream = fix::add_plain_stream(context, ContentDict{}, rewritten->content);
  if (!stream) return std::unexpected(stream.error());
  const Object output_page = context.output.reference(page_id);
  if (auto set = set_output_entry(context.output, output_page, "Contents",
                                  ContentObject{ContentReference{*stream, 0}});
      !set) {
    return set;
  }
  // The resources are stored on the page even if it inherited them before. The new names belong to
  // this page alone and must not reach its siblings.
  if (auto set = set_output_entry(context.output, output_page, "Resources",
                                  ContentObject{std::move(rewritten->resources)});
      !set) {
    return set;
  }
  return rewrite_annotations(context, page_id, interpreter_resources, *annotation_context,
                             page_ctm);
}

// Every Pages node loses its Resources (each page now carries its own).
EditResult<void> drop_pages_resources(EditDocument& output) {
  // Goes through all objects instead of walking the tree from its root, so the shape of the page
  // tree does not matter.
  for (const ObjectId id : output.object_ids()) {
    const Object node = output.reference(id).resolve();
    if (!node.is_dict() || node.is_stream() || !node.get("Type").is_name("Pages")) continue;
    if (!dictionary_entry(node, "Resources")) continue;
    if (auto removed = platform::pdf::remove_entry(output.reference(id), "Resources"); !removed)
      return std::unexpected(write_failed(removed.error()));
  }
  return {};
}

}  // namespace

EditResult<PdfFixOutcome> run_prepress_edit(std::span<const std::uint8_t> bytes,
                                            const PrepressEditOptions& options,
                                            PrepressEditWork* work) {
  auto source = load_pdf_for_edit(bytes);
  if (!source) return std::unexpected(source.error());
  // The output is opened on a copy with shared ownership, so it does not depend on the caller's
  // buffer.
  auto copy = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  auto output = EditDocument::open_bytes(std::move(copy));
  if (!output) return edit_failure("invalid-pdf", output.error().message);

  const std::vector<ObjectId> page_ids = collect_page_ids(*source);
  std::vector<std::size_t> requested(options.pages.begin(), options.pages.end());
  auto selected = select_pages(requested, page_ids.size());
  if (!selected) return std::unexpected(selected.error());
  const std::uint64_t total = selected->size();
  // Without a callback the edit goes on; a callback that returns false cancels it.
  const auto progress = [&](std::uint64_t done) {
    return !options.progress || options.progress(done, total);
  };

  PdfFixOutcome outcome;
  PdfFixSummary& summary = outcome.summary;
  summary.dry_run = options.dry_run;
  summary.page_count = page_ids.size();
  if (options.mode == PrepressMode::LineWidths) summary.min_width_pt = options.min_width_pt;

  auto reports = std::make_shared<SharedReports>();
  fix::EditContext context(options.mode, options.min_width_pt, *source, *output,
                           edit_settings(reports));
  // Hands the counters to the caller on success, and also when a page fails or the edit is
  // cancelled between pages. Errors before this point leave `work` untouched.
  const auto finish_work = [&] {
    if (work != nullptr) *work = context.work;
  };
  std::uint64_t done = 0;
  for (const std::size_t number : *selected) {
    // Asked before each page with the number already finished: for three pages the values are 0, 1
    // and 2, and the call after the loop reports 3.
    if (!progress(done)) {
      finish_work();
      return std::unexpected(cancelled());
    }
    // The counters for glyphs and strokes must start at zero for each page, because the rewriters
    // only add to them.
    context.page = PageChange{};
    context.page.page = number;
    // Page numbers count from 1, while page_ids is indexed from 0.
    if (auto rewritten = rewrite_page(context, page_ids[number - 1]); !rewritten) {
      finish_work();
      return std::unexpected(rewritten.error());
    }
    // Each selected page is written again in the output, so `changed` depends on whether a glyph
    // was outlined or a stroke widened, not on the rewriting itself.
    if (context.page.glyphs_outlined > 0 || context.page.strokes_widened > 0)
      summary.changed = true;
    summary.pages.push_back(context.page);
    ++done;
  }
  finish_work();
  {
    std::lock_guard guard(reports->lock);
    // Warnings arrive through a callback and do not make rewrite_page fail, so they have to be
    // checked here, before any result is returned.
    if (!reports->warnings.empty()) {
      return edit_failure("unsupported-content",
                          "The interpreter could not resolve all fonts, images or appearances. No "
                          "edited PDF was produced.");
    }
  }
  if (!progress(total)) return std::unexpected(cancelled());
  if (auto status = context.resources.status(); !status) return std::unexpected(status.error());

  if (options.mode == PrepressMode::LineWidths) {
    outcome.schema = "tunsel.fix-line-widths/1";
  } else {
    outcome.schema = "tunsel.text-to-curves/1";
    // The Resources of Pages nodes can go only when all pages were edited. With 3 of 10 pages
    // selected, the other seven may still inherit from them and would lose their fonts and images.
    if (total == page_ids.size()) {
      if (auto dropped = drop_pages_resources(*output); !dropped)
        return std::unexpected(dropped.error());
    }
    // A font can be resolved without a glyph being outlined, so the finding is added only when the
    // edit also changed something.
    if (summary.changed && reports->substituted) {
      summary.findings.push_back(
          Finding{"standard-font-substituted", "warning", 0,
                  "Unembedded standard PDF fonts were outlined with Tunsel's built-in substitutes. "
                  "Check the result against the intended font."});
    }
  }
  // A dry run does all the work except saving, so it gives the same counts, findings and page
  // errors as a real run, with no bytes in the outcome.
  if (options.dry_run) return outcome;
  // With nothing changed the input is returned byte for byte, and the rewritten but equivalent
  // pages in the output are dropped.
  if (!summary.changed) {
    outcome.bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return outcome;
  }
  auto saved = save_pdf_for_edit(*output);
  if (!saved) return std::unexpected(saved.error());
  outcome.bytes = std::move(*saved);
  return outcome;
}

EditResult<PdfFixOutcome> text_to_curves_pdf(std::span<const std::uint8_t> bytes,
                                             std::span<const std::uint64_t> pages, bool dry_run) {
  PrepressEditOptions options;
  options.mode = PrepressMode::TextToCurves;
  options.pages.assign(pages.begin(), pages.end());
  options.dry_run = dry_run;
  return run_prepress_edit(bytes, options);
}

// NaN and infinity fail the first test, zero and negative values the second.
EditResult<void> check_min_width_pt(double min_width_pt) {
  if (!std::isfinite(min_width_pt) || !(min_width_pt > 0)) {
    return edit_failure("invalid-option", "min_width_pt must be finite and greater than zero.");
  }
  return {};
}

EditResult<PdfFixOutcome> fix_line_widths_pdf(std::span<const std::uint8_t> bytes,
                                              std::span<const std::uint64_t> pages,
                                              double min_width_pt, bool dry_run) {
  // The check has to happen here, because run_prepress_edit uses min_width_pt without testing it.
  if (auto checked = check_min_width_pt(min_width_pt); !checked)
    return std::unexpected(checked.error());
  PrepressEditOptions options;
  options.mode = PrepressMode::LineWidths;
  options.pages.assign(pages.begin(), pages.end());
  options.min_width_pt = min_width_pt;
  options.dry_run = dry_run;
  return run_prepress_edit(bytes, options);
}

}  // namespace tunsel::pdf
