/*
 * Writes the print PDF of one sheet: a white background, the placements in order, then the
 * registration and cut marks on top. A placement's asset becomes a form or an image in the output
 * document, and `place` adds an operator group that draws it at its bleed box. `SheetWriter`
 * carries the shared state, so repeated items reuse one object and sources are parsed once.
 * Operators and XObjects gather there while the placements are written; the page is built from
 * them afterwards, and the document settings are merged into the catalog last.
 */
#include <map>
#include <utility>

#include <fmt/format.h>

#include "impose/sticker/die_line_pages.h"
#include "impose/sticker/export/document_settings.h"
#include "impose/sticker/export/raster_image.h"
#include "impose/sticker/export/sheet_frame.h"
#include "impose/sticker/export/single_page_pdf.h"
#include "impose/writer/pdf_objects.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/artwork_embed.h"
#include "tunsel-pdf/impose/sticker/cut_line_removal.h"
#include "tunsel-pdf/impose/sticker/sheet_pdfs.h"

namespace tunsel::pdf::impose {

using namespace detail;

namespace {

constexpr double k = kStickerPointsPerMm;
constexpr double kEpsilon = kStickerEpsilon;
using Failure = std::unexpected<std::string>;

// A PDF source parsed once per sheet. Only what its placed pages reach is copied into the
// output, each object once however many items share it.
struct LoadedSource {
  EditDocument source;
  std::vector<ObjectId> pages;
  // Belongs to this source and one output document. All imports from the source must go through
  // it, or an object shared by two pages would be copied twice.
  platform::pdf::ImportMap map;
  std::optional<Object> catalog;  // the copied catalog settings, when they are kept
};

// Copies `value` with what it refers to into `target`. The value must come from `s.source`,
// because its object numbers mean nothing in another document.
std::expected<Object, std::string> import_value(EditDocument& target, LoadedSource& s,
                                                const Object& value) {
  auto imported = target.import_object(value, s.map);
  if (!imported) return Failure(imported.error().message);
  return std::move(*imported);
}

// Holds references to the inputs and the output document, so it must not outlive the call that
// creates it.
struct SheetWriter {
  const PackedSheet& sheet;
  const ArtworkAssets& artwork;
  const SourceAssets& sources;
  const StickerOutputOptions& options;
  EditDocument& doc;
  SheetFrame frame;
  std::vector<ContentOperation> ops;
  Object xobjects;
  // Keyed by item id and rotation, because the bleed pixels are built from the whole placement.
  std::map<std::pair<std::string, std::uint16_t>, ObjectId> images;
  // Keyed by item id alone, as rotation is applied by the matrix when a form is drawn. Placements
  // with the same item id therefore share the form made for the first of them.
  ArtworkCache forms;
  std::map<std::uint64_t, LoadedSource> loaded;
  // One entry for each PDF item imported, in placement order. That order decides which source
  // counts as the first on the sheet.
  std::vector<SourceDocumentSettings> settings;
  std::vector<StickerWarning> warnings;
};

struct Target {
  double x = 0, y = 0, width = 0, height = 0;  // page points
};

// Converts the bleed box from sheet millimeters, with y running down, to page points, with y
// running up. The box height is subtracted as well, so y is the lower edge: on a page 300 pt high,
// a box 50 pt tall that starts 20 pt below the top gets y = 230.
Target target_of(const SheetFrame& frame, const StickerPlacement& p) {
  const Rect b = sticker_bleed_box(p);
  const double wb = (b.x1 - b.x0) * k, hb = (b.y1 - b.y0) * k;
  return {(b.x0 - frame.min_x) * k, frame.height - (b.y0 - frame.min_y) * k - hb, wb, hb};
}

std::expected<void, std::string> place(SheetWriter& w, std::string_view prefix, std::size_t n,
                                       ObjectId object, const Affine& m) {
  // `n` is the placement's index, which keeps the names unique on the sheet: a form at placement 0
  // is Fm0, an image at placement 1 is Im1. An object placed twice gets two names for one
  // reference.
  const std::string name = fmt::format("{}{}", prefix, n);
  if (auto set = put(w.xobjects, name, w.doc.reference(object)); !set) return Failure(set.error());
  w.ops.push_back(op("q"));
  w.ops.push_back(op_matrix(m));
  w.ops.push_back(op_do(name));
  w.ops.push_back(op("Q"));
  return {};
}

std::expected<void, std::string> place_form(SheetWriter& w, std::size_t n,
                                            const ArtworkXObject& form, const Target& t,
                                            std::uint16_t rotation) {
  // The lower bound keeps the divisions below from dividing by zero when a form has no width or
  // height.
  const double fw = std::max(form.width, kEpsilon), fh = std::max(form.height, kEpsilon);
  // At 90 degrees the form is turned clockwise, its x axis pointing down the page. A 100 × 50 form
  // in a 50 × 100 target at (10, 20) gets the matrix 0 -1 1 0 10 120: its origin goes to the top
  // left (10, 120) and its lower right corner to (10, 20). Any other rotation value draws it
  // upright.
  const Affine m = rotation == 90 ? Affine{0, -t.height / fw, t.width / fh, 0, t.x, t.y + t.height}
                                  : Affine{t.width / fw, 0, 0, t.height / fh, t.x, t.y};
  return place(w, "Fm", n, form.object, m);
}

std::expected<void, std::string> place_raster(SheetWriter& w, std::size_t n,
                                              const StickerPlacement& p, const DecodedAsset& asset,
                                              const Target& t) {
  // Pixels are decoded and the bleed is built at the first use of this key; later placements reuse
  // the image object and add no further warning.
  const auto key = std::pair{p.item_id, p.rotation_degrees};
  auto cached = w.images.find(key);
  if (cached == w.images.end()) {
    auto item = image_item_pixels(asset.bytes, asset.content_type);
    if (!item) return Failure(std::move(item.error()));
    auto grown = build_raster_bleed(*item, p);
    if (!grown) return Failure(std::move(grown.error()));
    if (grown->warning) push_sticker_warning(w.warnings, *grown->warning);
    auto image = add_raster_image(w.doc, *grown);
    if (!image) return Failure(std::move(image.error()));
    cached = w.images.emplace(key, *image).first;
  }
  // An image XObject fills the unit square, so the target size is the scale itself, without the
  // division a form needs.
  const Affine m = p.rotation_degrees == 90 ? Affine{0, -t.height, t.width, 0, t.x, t.y + t.height}
                                            : Affine{t.width, 0, 0, t.height, t.x, t.y};
  return place(w, "Im", n, cached->second, m);
}

std::expected<LoadedSource*, std::string> load_source(SheetWriter& w, std::uint64_t index,
                                                      const DecodedAsset& asset) {
  // The returned pointer stays valid while more sources are loaded, since a `std::map` does not
  // move its elements.
  if (auto it = w.loaded.find(index); it != w.loaded.end()) return &it->second;
  // Loaded as the die-line readers load it, so the ids of selected die lines name the same
  // paths here.
  auto source = open_die_line_source(asset.bytes);
  if (!source) return Failure(std::move(source.error()));
  std::vector<ObjectId> pages = collect_page_ids(*source);
  if (pages.empty()) return Failure("Sticker source PDF contains no pages.");
  auto placed =
      w.loaded.emplace(index, LoadedSource{std::move(*source), std::move(pages), {}, std::nullopt});
  LoadedSource& s = placed.first->second;
  if (!w.options.keep_document_settings) return &s;
  if (auto own = resolve_object(s.source, s.source.trailer().get("Root"))) {
    Object converted = w.doc.new_dict();
    // Copied through the same import map as the page resources, so an optional content group named
    // by both ends up as one object in the output. Otherwise the merged layer settings would not
    // apply to the placed artwork.
    for (const char* key : {"OCProperties", "OutputIntents"}) {
      if (auto value = dictionary_entry(*own, key)) {
        // A setting that cannot be copied is left out and does not fail the sheet.
        if (auto c = import_value(w.doc, s, *value)) (void)put(converted, key, *c);
      }
    }
    s.catalog = converted;
  }
  return &s;
}

// Makes a form XObject from one source page. Page content is read in the source document, while
// resources and group are first imported into the output; cut lines are then removed, the chosen
// box is moved to the origin, and a mirrored bleed is wrapped around the form if the box choice
// asks for it.
std::expected<ArtworkXObject, std::string> import_pdf_artwork(SheetWriter& w,
                                                              const StickerPlacement& p,
                                                              const DecodedAsset& asset) {
  auto loaded = load_source(w, p.source_file_index, asset);
  if (!loaded) return Failure(std::move(loaded.error()));
  LoadedSource& s = **loaded;
  // Page numbers count from 1, and 0 is taken as the first page: 0 and 1 give index 0, 3 gives
  // index 2.
  const std::uint64_t i = p.page_number == 0 ? 0 : p.page_number - 1;
  if (i >= s.pages.size()) {
    return Failure(fmt::format("Sticker source PDF page {} is out of range ({} pages).",
                               p.page_number, s.pages.size()));
  }
  const ObjectId page_id = s.pages[i];
  auto object = get_object_checked(s.source, s.source.reference(page_id));
  if (!object) return Failure("Failed to read sticker source page: " + object.error().message);
  auto page = resolve_object(s.source, *object);
  if (!page) return Failure("Sticker source page is not a dictionary");
  auto choice = choose_sticker_source_box(s.source, page_id, p);
  if (!choice) return Failure(std::move(choice.error()));
  const Box& r = choice->rect;

  // A page without Resources, its own or inherited, gets an empty dictionary, so the form does not
  // look up names in the sheet's resources.
  Object resources = w.doc.new_dict();
  if (auto inherited = inherited_page_entry(s.source, *page, "Resources")) {
    auto converted = import_value(w.doc, s, *inherited);
    if (!converted) return Failure(converted.error());
    resources = *converted;
  }
  std::string content;
  if (auto contents = dictionary_entry(*page, "Contents")) {
    ContentDecodeBudget budget;
    if (auto gathered = gather_page_contents(s.source, *contents, content, budget); !gathered) {
      return Failure("Failed to decode sticker source page content: " + gathered.error().message);
    }
  }
  if (!p.selected_pdf_cut_line_ids.empty()) {
    // Built from the resolved index, so page number 0 becomes 1 here, and capped to fit 32 bits.
    const auto number = static_cast<std::uint32_t>(std::min<std::uint64_t>(i + 1, 0xFFFFFFFFu));
    auto stripped =
        strip_cut_lines_from_page(w.doc, content, resources, number, p.selected_pdf_cut_line_ids);
    if (!stripped) return Failure(std::move(stripped.error()));
    content = std::move(stripped->content);
    resources = stripped->resources;
  }
  auto operations = parse_page_content(content);
  if (!operations) return Failure(operations.error().message);
  // Moves the corner of the chosen box to the origin, where the form's area of r.width × r.height
  // begins: a box at (12, 8) gets the translation -12 -8. It must be the first operator to act on
  // the whole content. Subtracting from 0.0 turns a zero offset into 0 and not into negative zero.
  operations->insert(operations->begin(), op("cm", {1, 0, 0, 1, 0.0 - r.x, 0.0 - r.y}));
  auto encoded = encode_content_operations(*operations);
  if (!encoded) return Failure(encoded.error().message);
  // The page's transparency group goes onto the form, so that its blending is still computed as a
  // group once it is placed on the sheet.
  std::optional<Object> group;
  if (auto own = dictionary_entry(*page, "Group")) {
    auto converted = import_value(w.doc, s, *own);
    if (!converted) return Failure(converted.error());
    group = *converted;
  }
  auto form_id =
      add_form(w.doc, r.width, r.height, Affine{1, 0, 0, 1, 0, 0}, resources, group, *encoded);
  if (!form_id) return Failure(form_id.error());
  ArtworkXObject form{*form_id, r.width, r.height};
  // The plain form becomes the source of the mirrored one, and `form` then has the larger size
  // that includes the bleed. `place_form` scales by that size, so object and size must be replaced
  // together.
  if (choice->mirror_bleed) {
    const auto [tw, th] = sticker_source_size_mm(p);
    auto mirrored =
        make_sticker_mirror_bleed_form(w.doc, form.object, r.width, r.height, p.bleed_mm, tw, th);
    if (!mirrored) return Failure(std::move(mirrored.error()));
    form = *mirrored;
  }
  // Reached once per imported item, as placements served from the form cache do not come here.
  if (w.options.keep_document_settings) {
    w.settings.push_back(copy_source_output_intents(s.catalog, p.filename));
  }
  if (choice->distrusted) {
    push_sticker_warning(w.warnings,
                         make_sticker_warning("impose.warnings.sourcePdfBoxMismatch", p.filename));
  }
  if (p.bleed_mm > 0 && p.bleed_fill_mode == BleedFillMode::ContentAwareFast) {
    push_sticker_warning(
        w.warnings,
        make_sticker_warning("impose.warnings.contentAwareBleedFallbackMirror", p.filename));
  }
  return form;
}

std::expected<void, std::string> write_placement(SheetWriter& w, std::size_t n,
                                                 const StickerPlacement& p) {
  const DecodedAsset* asset = nullptr;
  // A source file takes precedence over rendered artwork for the same placement. With neither, the
  // sheet fails, because a gap in the print would go unnoticed.
  if (auto it = w.sources.find(p.source_file_index); it != w.sources.end()) {
    asset = &it->second;
  } else if (auto art = w.artwork.find(p.item_id); art != w.artwork.end()) {
    asset = &art->second;
  }
  if (!asset) return Failure(fmt::format("Missing rendered artwork for {}.", p.filename));
  const Target t = target_of(w.frame, p);
  if (asset->content_type == "application/pdf") {
    // Checked before the import, so repeats of an item are not parsed, stripped or mirrored again.
    if (auto cached = w.forms.find(p.item_id); cached != w.forms.end()) {
      return place_form(w, n, cached->second, t, p.rotation_degrees);
    }
    auto form = import_pdf_artwork(w, p, *asset);
    if (!form) return Failure(std::move(form.error()));
    w.forms.emplace(p.item_id, *form);
    return place_form(w, n, *form, t, p.rotation_degrees);
  }
  // An empty result is not an error: the image is then placed as pixels by `place_raster`.
  if (w.options.original_images) {
    if (auto form = embed_sticker_artwork(w.doc, w.forms, w.warnings, *asset, p)) {
      return place_form(w, n, *form, t, p.rotation_degrees);
    }
  }
  return place_raster(w, n, p, *asset, t);
}

}  // namespace

std::expected<StickerPrintSheet, std::string> write_sticker_sheet_pdf(
    const PackedSheet& sheet, const ArtworkAssets& artwork, const SourceAssets& sources,
    const StickerOutputOptions& options) {
  auto frame = sheet_frame(sheet);
  if (!frame) return Failure(std::move(frame.error()));
  auto created = new_reserved_document();
  if (!created) return Failure("Failed to serialize sticker print PDF: " + created.error());
  EditDocument doc = std::move(*created);
  // `w` refers to `doc`, and the XObject dictionary is created from it, so `doc` has to exist
  // first. The members not listed start empty.
  SheetWriter w{sheet, artwork, sources, options, doc, *frame, {}, doc.new_dict()};
  const double wp = frame->width, hp = frame->height;
  // Paints the whole page white. It has to come first, or it would cover the artwork.
  w.ops = {op("q"), op("g", {1}), op("re", {0, 0, wp, hp}), op("f"), op("Q")};
  for (std::size_t n = 0; n < sheet.placements.size(); ++n) {
    if (auto written = write_placement(w, n, sheet.placements[n]); !written) {
      return Failure(std::move(written.error()));
    }
  }
  for (const OposMark& m : sheet.opos_marks) {
    w.ops.push_back(op("q"));
    w.ops.push_back(op("g", {0}));
    // PDF rectangles start at the lower left corner, so the mark's height is subtracted after y is
    // flipped.
    w.ops.push_back(
        op("re", {(m.x_mm - frame->min_x) * k, hp - (m.y_mm - frame->min_y) * k - m.height_mm * k,
                  m.width_mm * k, m.height_mm * k}));
    w.ops.push_back(op("f"));
    w.ops.push_back(op("Q"));
  }
  for (const CutMarkSegment& s : sheet.manual_cut_marks) {
    const Point a = frame->at(s.x1_mm, s.y1_mm), b = frame->at(s.x2_mm, s.y2_mm);
    w.ops.push_back(op("q"));
    w.ops.push_back(op("G", {0}));
    w.ops.push_back(op("w", {0.25}));
    w.ops.push_back(op("m", {a.x, a.y}));
    w.ops.push_back(op("l", {b.x, b.y}));
    w.ops.push_back(op("S"));
    w.ops.push_back(op("Q"));
  }
  // Made after the loop, since `place` adds an entry to `w.xobjects` for each placement.
  auto resources = pdf_dict(doc, {{"XObject", w.xobjects}});
  if (!resources) return Failure("Failed to serialize sticker print PDF: " + resources.error());
  auto encoded = encode_content_operations(w.ops);
  if (!encoded) return Failure("Failed to encode sticker PDF content: " + encoded.error().message);
  // Merging can add warnings to `w.warnings`, so these are moved into the result after the
  // document has been written.
  const auto fill = [&](Object& catalog) {
    if (options.keep_document_settings) merge_output_intents(doc, catalog, w.settings, w.warnings);
  };
  auto bytes = write_single_page_document(doc, *frame, *encoded, *resources, fill);
  if (!bytes) return Failure("Failed to serialize sticker print PDF: " + bytes.error());
  return StickerPrintSheet{std::move(*bytes), std::move(w.warnings)};
}

}  // namespace tunsel::pdf::impose
