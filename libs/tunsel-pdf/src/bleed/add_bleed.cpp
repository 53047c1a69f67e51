/*
 * Plans, renders and writes bleed for the pages of a PDF. The bytes and file entry points differ
 * in how they open the input; both hand an opener to one shared run. That run parses the input two
 * or three times: one parse to plan from, one that takes the edits, and, once a page needs
 * generated images, a private one altered for rendering. Each selected page is planned, recorded
 * and rendered if needed, then rewritten. An error on one page ends the run, so no partly edited
 * document is returned. The PDF version is settled last, when it is known whether images were
 * written.
 */
#include "tunsel-pdf/bleed/add_bleed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/edit_object.h"
#include "platform/pdf/page_list.h"
#include "tunsel-fill/fill_features.h"
#include "tunsel-pdf/bleed/artwork_form.h"
#include "tunsel-pdf/bleed/edge_images.h"
#include "tunsel-pdf/bleed/page_plan.h"
#include "tunsel-pdf/bleed/page_rewrite.h"
#include "tunsel-pdf/bleed/run_document.h"
#include "tunsel-pdf/edit/color_labels.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit/pdf_numbers.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel::pdf {

namespace {

using platform::pdf::EditDocument;
using platform::pdf::Object;
using platform::pdf::ObjectId;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
// Opens the input once more: every parse of a run reads the same bytes or the same file.
using OpenInput = std::function<platform::pdf::PdfResult<EditDocument>()>;

// Returns the first broken rule, or nothing when the options can be used. All three measures must
// be above zero, so a bleed of 0 mm is an error here and not a run without changes.
std::optional<PdfEditError> check_options(const BleedOptions& options,
                                          const ProfileOptions& profiles) {
  const std::pair<const char*, double> values[] = {
      {"mm", options.mm}, {"dpi", options.dpi}, {"context_mm", options.context_mm}};
  for (const auto& [name, value] : values) {
    if (!std::isfinite(value) || !(value > 0)) {
      return PdfEditError{"invalid-option",
                          std::string(name) + " must be a finite number above zero."};
    }
  }
  if (profiles.convert_spots) {
    return PdfEditError{"invalid-option", "Bleed must keep spot inks. Set convert_spots to false."};
  }
  return std::nullopt;
}

// Opens the parse that the run plans from and turns the reader's errors into edit errors. The
// later parses skip these checks, since they read the same input.
EditResult<EditDocument> parse(const OpenInput& open) {
  auto doc = open();
  if (!doc) {
    if (doc.error().kind == platform::pdf::PdfErrorKind::Encrypted) {
      return edit_failure("encrypted", "Remove PDF password protection before adding bleed.");
    }
    return edit_failure("invalid-pdf", doc.error().message);
  }
  // A file can open without a password and still be encrypted, so a successful open does not
  // settle the question; both cases give the same message.
  if (doc->encrypted()) {
    return edit_failure("encrypted", "Remove PDF password protection before adding bleed.");
  }
  // The update is appended to the file as it is; a file whose cross-references had to be
  // rebuilt cannot take one, so it is refused before any work, in a dry run too.
  if (doc->repaired()) {
    return edit_failure("invalid-pdf",
                        "The PDF is damaged (its cross-reference table had to be rebuilt), so "
                        "no incremental update can be added to it.");
  }
  return std::move(*doc);
}

// The private parse whose pages are recorded with the source area as CropBox and no Rotate.
struct RenderCopy {
  // The source is built on this document's reader, so edits made through doc are what the recorder
  // sees. The two must stay together.
  EditDocument doc;
  SourceDocument source;
};

// Records one page from the private parse. The CropBox and Rotate edits stay in that parse and
// never reach the document that is written out.
EditResult<RecordedPage> record_render_copy(std::optional<RenderCopy>& copy, const OpenInput& open,
                                            std::size_t index, const BleedPagePlan& plan,
                                            const RecordOptions& record_options) {
  // The copy is opened for the first page that needs images and then kept for the later ones, so a
  // run without generated bleed saves this parse.
  if (!copy) {
    auto doc = open();
    if (!doc) return edit_failure("invalid-pdf", doc.error().message);
    SourceDocument source{doc->document(), nullptr};
    copy.emplace(RenderCopy{std::move(*doc), std::move(source)});
  }
  const Object page = copy->doc.reference(plan.page_id).resolve();
  if (!page.is_dict()) return edit_failure("write-failed", "the page is not a dictionary");
  if (auto ok = platform::pdf::set_entry(page, "CropBox", pdf_rect_array(copy->doc, plan.source));
      !ok) {
    return edit_failure("write-failed", ok.error().message);
  }
  if (auto ok = platform::pdf::set_entry(page, "Rotate", platform::pdf::int_object(0)); !ok) {
    return edit_failure("write-failed", ok.error().message);
  }
  // Must follow both edits and come before the recording, so that the recorder's page list is read
  // from the changed page and not from its former box and rotation.
  platform::pdf::reread_page_list(copy->source.document);
  auto recorded = record_page(copy->source, index, record_options);
  if (!recorded) return edit_failure("render-failed", recorded.error().message());
  return std::move(*recorded);
}

// Reads the number after "%PDF-" in the first 16 bytes. "%PDF-1.7" gives 1.7 and passes,
// "%PDF-1.4" does not; a missing header or one without a number counts as too low, which sends the
// caller on to the catalog.
bool header_reaches_1_7(std::span<const std::uint8_t> bytes) {
  const std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 16));
  if (!head.starts_with("%PDF-")) return false;
  const std::string number = head.substr(5);
  char* end = nullptr;
  const float version = std::strtof(number.c_str(), &end);
  return end != number.c_str() && version >= 1.7f;
}

// Makes sure the output declares at least PDF 1.7. The header belongs to the original bytes, which
// an incremental update leaves as they are, so the higher version goes into the catalog's Version
// entry, which PDF lets override an older header.
EditResult<void> raise_version(EditDocument& run) {
  auto head = run.original_head(16);
  if (!head) return edit_failure("write-failed", head.error().message);
  if (header_reaches_1_7(*head)) return {};
  auto root = dictionary_entry(run.trailer(), "Root");
  if (!root || !root->is_reference() || !root->id()) {
    return edit_failure("write-failed", "the trailer has no Root reference");
  }
  const Object catalog = run.reference(*root->id()).resolve();
  if (!catalog.is_dict()) return edit_failure("write-failed", "the catalog is not a dictionary");
  if (auto name = catalog.get("Version").as_name()) {
    char* end = nullptr;
    const float version = std::strtof(name->c_str(), &end);
    // A Version that is already high enough is kept, so a 2.0 file is not lowered to 1.7. A lower
    // or unreadable one is replaced.
    if (end != name->c_str() && version >= 1.7f) return {};
  }
  if (auto ok = platform::pdf::set_entry(catalog, "Version", platform::pdf::name_object("1.7"));
      !ok) {
    return edit_failure("write-failed", ok.error().message);
  }
  return {};
}

void add_findings(BleedSummary& summary, std::uint64_t page, const RecordWarningSet& warnings) {
  for (RecordWarning code : warnings.codes()) {
    summary.findings.push_back(
        BleedFinding{std::string(code_string(code)), "warning", page, std::string(message(code))});
  }
}

// The whole run but the writing of the output.
EditResult<BleedFileRun> run_bleed(const OpenInput& open, const BleedOptions& options,
                                   const ProfileOptions& profiles) {
  if (auto error = check_options(options, profiles)) return std::unexpected(*error);
  auto input_doc = parse(open);
  if (!input_doc) return std::unexpected(input_doc.error());
  // Page ids, output intent and size are all taken here, before the input document is moved into
  // the run's pair of documents further down.
  const std::vector<ObjectId> page_ids = input_doc->page_ids();
  if (page_ids.empty()) return edit_failure("invalid-pdf", "The PDF has no pages.");
  // The whole selection is checked before any page is worked on. Numbers start at 1, so for a file
  // of three pages both 0 and 4 are refused.
  for (std::uint64_t n : options.pages) {
    if (n < 1 || n > page_ids.size()) {
      return edit_failure("page-range", "A selected page does not exist.");
    }
  }
  // A profile given by the caller wins; otherwise the document's own output intent is used for the
  // recording and for the feature transform alike.
  SharedIccProfile cmyk =
      profiles.cmyk_profile ? profiles.cmyk_profile : output_intent_profile(*input_doc);
  BleedFileRun outcome;
  BleedSummary& summary = outcome.summary;
  summary.mm = options.mm;
  summary.dpi = options.dpi;
  summary.context_mm = options.context_mm;
  summary.method = options.method;
  summary.mirror_gate = options.method != BleedMethod::Mirror;
  summary.original_bytes = input_doc->original_size();

  // The second parse collects the edits, while the first stays as it was read, so later pages are
  // still planned from the original objects.
  auto run_doc = open();
  if (!run_doc) return edit_failure("invalid-pdf", run_doc.error().message);
  RunDocument docs{std::move(*input_doc), std::move(*run_doc)};
  std::optional<RenderCopy> render_copy;
  RecordOptions record_options;
  record_options.cmyk_profile = cmyk;
  record_options.rgb_profile = profiles.rgb_profile;
  record_options.annotation_mode = profiles.annotation_mode;
  record_options.black_point_compensation = profiles.further_flag ? 1 : 0;
  record_options.convert_spots = 0;

  // Millimetres to points, 72 to the inch of 25.4 mm: 3 mm becomes 3 × 72 / 25.4, about 8.5 pt.
  const double bleed_pt = options.mm * 72.0 / 25.4;
  bool images_written = false;
  for (std::size_t index = 0; index < page_ids.size(); ++index) {
    const std::uint64_t number = index + 1;
    // An empty selection means all pages. A number listed twice does no harm, as the loop runs
    // over the pages and not over the list. Pages left out get no entry in the summary.
    if (!options.pages.empty() &&
        std::find(options.pages.begin(), options.pages.end(), number) == options.pages.end()) {
      continue;
    }
    auto plan = plan_bleed_page(docs.input, number, page_ids[index], bleed_pt, options.method);
    if (!plan) {
      // A page no size can be measured of is named with the reason, as every reader names it.
      if (auto reason = docs.input.document().page_box_error(page_ids[index])) {
        return edit_failure(plan.error().code, fmt::format("page {}: {}", number, *reason));
      }
      return std::unexpected(plan.error());
    }
    BleedPage record;
    record.page = number;
    record.changed = plan->changed;
    record.trim_box = plan->boxes.trim;
    record.bleed_box = plan->bleed_box;
    record.user_unit = plan->boxes.user_unit;
    record.rotate = plan->boxes.rotate;
    std::optional<ArtworkInput> artwork;
    std::optional<BleedImages> images;
    std::vector<Colorant> colorants;
    // This block also runs in a dry run, so its summary holds the same colorants, findings and
    // edges as a real run; only the rewriting is left out.
    if (plan->needs_generation) {
      // The artwork is gathered from the unedited input parse. It is kept until the rewrite below,
      // which is where the isolated form is written.
      if (auto isolation = artwork_needs_isolation(docs.input, plan->page_id)) {
        auto built = build_artwork_input(docs.input, plan->page_id, *isolation, plan->boxes);
        if (!built) return std::unexpected(built.error());
        artwork = std::move(*built);
        record.isolated_artwork = true;
        record.preserved_appearances = artwork->annotations.size();
      }
      auto page = record_render_copy(render_copy, open, index, *plan, record_options);
      if (!page) return std::unexpected(page.error());
      colorants = page->colorants.colorants();
      // Checked before the transform is prepared and anything is rendered, so a page with too many
      // colorants fails early.
      if (auto error = colorant_limit_error(colorants)) return std::unexpected(*error);
      auto transform = fill::prepare_feature_transform(colorants, cmyk);
      if (!transform) return edit_failure(transform.error().code, transform.error().message);
      auto made = render_bleed_images(*page, plan->source, plan->target, plan->boxes.user_unit,
                                      options, *transform);
      if (!made) return std::unexpected(made.error());
      // The render copy's reader keeps the images and fonts it loaded for reuse; no other
      // page needs this page's, so a long document holds one page's resources at a time.
      render_copy->source.document.drop_cached_resources();
      // Warnings of the recording and of the rendering are merged first, so they are reported from
      // one set for the page.
      RecordWarningSet warnings = page->warnings;
      warnings.merge(made->warnings);
      add_findings(summary, number, warnings);
      for (const Colorant& c : colorants) record.colorants.push_back(c.name);
      images = std::move(*made);
    }
    // Runs for pages without generated images too, with a null pointer in their place, so the
    // summary describes the edges of each selected page.
    record.edges = fill_bleed_edges(*plan, images ? &*images : nullptr, options.method);
    for (const BleedEdge& edge : record.edges)
      images_written = images_written || edge.width_px != 0;
    if (plan->changed && !options.dry_run) {
      auto ok = rewrite_bleed_page(docs, *plan, images ? &*images : nullptr, colorants,
                                   artwork ? &*artwork : nullptr);
      if (!ok) return std::unexpected(ok.error());
    }
    summary.changed = summary.changed || plan->changed;
    summary.pages.push_back(std::move(record));
  }
  // Returns without a document. The callers take its absence as the sign of a dry run and so
  // produce no output.
  if (options.dry_run) return outcome;
  // Raised once for the file, after the loop, because one page with image pixels is enough; a run
  // that wrote none keeps the version it had.
  if (images_written) {
    if (auto ok = raise_version(docs.run); !ok) return std::unexpected(ok.error());
  }
  outcome.document = std::move(docs.run);
  return outcome;
}

}  // namespace

EditResult<BleedOutcome> add_bleed_to_pdf(std::span<const std::uint8_t> input,
                                          const BleedOptions& options,
                                          const ProfileOptions& profiles) {
  // The run checks the options again, but doing it here first avoids copying the whole input for
  // options that will be refused.
  if (auto error = check_options(options, profiles)) return std::unexpected(*error);
  return add_bleed_to_pdf(
      std::make_shared<const std::vector<std::uint8_t>>(input.begin(), input.end()), options,
      profiles);
}

EditResult<BleedOutcome> add_bleed_to_pdf(Bytes bytes, const BleedOptions& options,
                                          const ProfileOptions& profiles) {
  // A missing buffer is refused as a non-PDF is.
  auto run = run_bleed([&] { return EditDocument::open_bytes(bytes); }, options, profiles);
  if (!run) return std::unexpected(run.error());
  BleedOutcome outcome;
  outcome.summary = std::move(run->summary);
  if (!run->document) return outcome;
  // Without a changed page the output is the input byte for byte, with no empty update appended to
  // it.
  if (outcome.summary.changed) {
    auto saved = run->document->write_incremental();
    if (!saved) return edit_failure("write-failed", saved.error().message);
    outcome.bytes = std::move(*saved);
  } else {
    outcome.bytes = *bytes;
  }
  return outcome;
}

// The opener goes back to the path for each parse, so the file must stay in place and unchanged
// until the run is over.
EditResult<BleedFileRun> add_bleed_to_file(const std::filesystem::path& input,
                                           const BleedOptions& options,
                                           const ProfileOptions& profiles) {
  return run_bleed([&] { return EditDocument::open_file(input); }, options, profiles);
}

// Needs the document that a finished run leaves behind. As in the bytes form, an unchanged summary
// means the original is written out, not an update.
EditResult<void> BleedFileRun::write_output(const std::filesystem::path& path) {
  if (!document) return edit_failure("write-failed", "a dry run has no output");
  auto written =
      summary.changed ? document->write_incremental_to(path) : document->write_original_to(path);
  if (!written) return edit_failure("write-failed", written.error().message);
  return {};
}

}  // namespace tunsel::pdf
