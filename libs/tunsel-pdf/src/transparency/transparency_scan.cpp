#include "tunsel-pdf/transparency/transparency_scan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel/display_list_queries.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel::pdf {
namespace {

namespace ppdf = platform::pdf;
using ppdf::EditDocument;
using ppdf::Object;
using ppdf::ObjectId;

FixTransparencyError read_error(std::string text) {
  return FixTransparencyError{FixTransparencyError::Kind::Read, std::move(text)};
}

FixTransparencyError encrypted_error() {
  return FixTransparencyError{FixTransparencyError::Kind::Encrypted, {}};
}

// The CS family of a transparency group value; none when the value is no transparency group
// or names no CS.
BlendingSpace group_blending_space(const EditDocument& doc, const Object& group_value) {
  const auto group = follow_reference(doc, group_value);
  if (!group || !group->is_dict() || !is_transparency_group(*group)) return std::nullopt;
  const auto space = dictionary_entry(*group, "CS");
  if (!space) return std::nullopt;
  return color_space_family(doc, *space);
}

BlendingSpace page_blending_space(const EditDocument& doc, const std::vector<ObjectId>& page_map,
                                  std::size_t index) {
  if (index >= page_map.size()) return std::nullopt;
  const Object page = doc.reference(page_map[index]).resolve();
  if (!page.is_dict()) return std::nullopt;
  const auto group = dictionary_entry(page, "Group");
  if (!group) return std::nullopt;
  return group_blending_space(doc, *group);
}

bool draws_with_transparency(const RecordedPage& page, std::span<const TransparentImage> images) {
  if (!images.empty()) return true;
  const ObjectCounts counts = object_counts(page);
  return counts.with_opacity > 0 || counts.with_blend_mode > 0 || counts.with_soft_mask > 0 ||
         counts.transparency_groups > 0;
}

ObjectId object_id_of(const ObjectRef& ref) { return ObjectId{ref.number, ref.generation}; }

bool overlaps(const Rect& a, const Rect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The background under `image`. Only the items before it whose boxes reach the pixels under
// it can change those pixels, so the backdrop is rendered from those alone: a page of many
// small transparent images then costs one render per image of what lies under each, not of
// everything painted before it. An image reaching past the page (whose answer may come from
// a clamped pixel elsewhere) is rendered with every item before it.
std::optional<std::vector<float>> image_background(const RecordedPage& page,
                                                   const TransparentImage& image, double dpi) {
  const Affine& m = image.transform;
  const double w = image.width;
  const double h = image.height;
  Rect area{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const Point corner : {Point{0, 0}, Point{w, 0}, Point{0, h}, Point{w, h}}) {
    const Point p = m.apply(corner);
    area = Rect{std::min(area.x0, p.x), std::min(area.y0, p.y), std::max(area.x1, p.x),
                std::max(area.y1, p.y)};
  }
  // Two pixels of the sample resolution around it: every pixel the test visits, whole.
  const double margin = 2 * 72.0 / dpi;
  area = Rect{area.x0 - margin, area.y0 - margin, area.x1 + margin, area.y1 + margin};
  const std::vector<DisplayItem>& items = page.display_list.items;
  const std::size_t before = std::min<std::uint64_t>(image.item_index, items.size());
  const bool on_page = std::isfinite(area.x0) && std::isfinite(area.y0) && std::isfinite(area.x1) &&
                       std::isfinite(area.y1) && area.x0 >= 0 && area.y0 >= 0 &&
                       area.x1 <= page.width_pt && area.y1 <= page.height_pt;
  std::size_t reaching = 0;
  for (std::size_t i = 0; on_page && i < before; ++i) reaching += overlaps(items[i].bbox, area);
  if (!on_page || reaching == before) return image_backdrop_inks(page, image, dpi);

  RecordedPage under;
  under.colorants = page.colorants;
  under.width_pt = page.width_pt;
  under.height_pt = page.height_pt;
  under.display_list.clips = page.display_list.clips;
  under.display_list.items.reserve(reaching);
  for (std::size_t i = 0; i < before; ++i) {
    if (overlaps(items[i].bbox, area)) under.display_list.items.push_back(items[i]);
  }
  TransparentImage local = image;
  local.item_index = reaching;
  return image_backdrop_inks(under, local, dpi);
}

// The backgrounds of `images`, in parallel over the images: each backdrop is a small render,
// whose fixed cost would dominate if each were spread over the whole pool; so each runs on
// one thread of its own arena while the pool takes the images.
void sample_image_backgrounds(const RecordedPage& page, std::span<const TransparentImage> images,
                              double dpi,
                              std::vector<std::optional<std::vector<float>>>& backgrounds) {
  tbb::parallel_for(std::size_t{0}, images.size(), [&](std::size_t i) {
    thread_local tbb::task_arena serial(1);
    serial.execute([&] { backgrounds[i] = image_background(page, images[i], dpi); });
  });
}

using PlacementCounts = std::map<ObjectId, std::uint64_t, ObjectIdLess>;

TransparencyImageInfo image_info(const EditDocument& doc, const ScannedImage& scanned,
                                 const PlacementCounts& placements) {
  const TransparentImage& image = scanned.image;
  TransparencyImageInfo info;
  if (image.object) {
    const ObjectId id = object_id_of(*image.object);
    const Object stream = doc.reference(id);
    info.color = stream.is_stream() ? image_color_label(doc, stream) : "unknown";
    const auto count = placements.find(id);
    info.placements = count == placements.end() ? 1 : count->second;
    info.object = id;
  } else {
    info.color = "inline";
  }
  info.opacity = image.opacity;
  info.soft_mask = image.has_alpha;
  info.blend_mode = image.blend_mode;
  info.solid_background = scanned.background.has_value();
  return info;
}

std::vector<FormGroupInfo> form_groups(const EditDocument& doc) {
  const ObjectIdSet soft_masks = soft_mask_group_ids(doc);
  std::vector<FormGroupInfo> out;
  for (const ObjectId id : doc.object_ids()) {
    const Object form = doc.reference(id);
    if (!form.is_stream() || !form.get("Subtype").is_name("Form")) continue;
    if (soft_masks.contains(id)) continue;
    const auto group = dictionary_entry(form.resolve(), "Group");
    if (!group) continue;
    BlendingSpace family = group_blending_space(doc, *group);
    if (!family || family->kind == ColorSpaceFamily::Kind::Cmyk) continue;
    out.push_back(FormGroupInfo{id, std::move(*family)});
  }
  return out;
}

// What reading an encrypted file allows: a file that opens without a password can be
// analysed, but the fix, which would write a decrypted copy of it, refuses it.
enum class EncryptedInput : std::uint8_t { Refused, ReadWithoutPassword };

FixTransparencyResultOf<TransparencyScan> scan(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, const TransparencyScanOptions& options,
    EncryptedInput encrypted) {
  if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
  auto loaded = EditDocument::open_bytes(bytes);
  if (!loaded) {
    if (loaded.error().kind == ppdf::PdfErrorKind::Encrypted) {
      return std::unexpected(encrypted_error());
    }
    return std::unexpected(read_error(loaded.error().message));
  }
  if (loaded->encrypted() && encrypted == EncryptedInput::Refused)
    return std::unexpected(encrypted_error());
  TransparencyScan out{std::move(*loaded), {}, {}, {}, 0, {}, {}};
  const EditDocument& doc = out.document;
  out.page_map = collect_page_ids(doc);

  RecordOptions& record = out.record;
  const SharedIccProfile intent = output_intent_profile(doc);
  out.analysis.has_cmyk_output_intent = intent != nullptr;
  record.cmyk_profile = options.cmyk_profile;
  if (!record.cmyk_profile && options.use_output_intent) record.cmyk_profile = intent;
  record.rgb_profile = options.rgb_profile;
  record.annotation_mode = options.annotation_mode;
  record.black_point_compensation = options.black_point_compensation;
  record.convert_spots = options.convert_spots;

  // The recorder reads the same bytes: a second reader of one buffer, not a second buffer.
  auto source = open_document(std::move(bytes));
  if (!source) return std::unexpected(read_error(source.error().message()));
  out.source = std::move(*source);

  PlacementCounts placements;
  for (std::size_t index = 0; index < out.source.page_count(); ++index) {
    std::vector<TransparentImage> images;
    std::vector<std::optional<std::vector<float>>> backgrounds;
    TransparencyPageInfo info;
    {
      // The recording lives for this page only.
      auto page = record_page(out.source, index, record);
      if (!page) return std::unexpected(read_error(page.error().message()));
      images = collect_transparent_images(*page);
      const std::size_t rendered = static_cast<std::size_t>(std::min<std::uint64_t>(
          images.size(), options.max_backdrop_renders -
                             std::min(out.backdrop_renders, options.max_backdrop_renders)));
      out.backdrop_renders += rendered;
      backgrounds.resize(images.size());
      sample_image_backgrounds(*page, std::span(images).first(rendered), options.sample_dpi,
                               backgrounds);
      info.transparency = draws_with_transparency(*page, images);
    }
    // What the reader loaded for the page (its images' stream data above all) would stay in
    // its cache for pages that may never use it: over a long document, as much as the file.
    out.source.document.drop_cached_resources();
    PageScan scanned;
    for (std::size_t i = 0; i < images.size(); ++i) {
      if (images[i].object) ++placements[object_id_of(*images[i].object)];
      scanned.images.push_back(ScannedImage{images[i], std::move(backgrounds[i])});
    }
    info.page = index + 1;
    info.blending_space = page_blending_space(doc, out.page_map, index);
    out.analysis.pages.push_back(std::move(info));
    out.pages.push_back(std::move(scanned));
  }
  for (std::size_t i = 0; i < out.pages.size(); ++i) {
    for (const ScannedImage& image : out.pages[i].images) {
      out.analysis.pages[i].images.push_back(image_info(doc, image, placements));
    }
  }
  out.analysis.form_groups = form_groups(doc);
  return out;
}

}  // namespace

FixTransparencyResultOf<TransparencyScan> scan_transparency(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes,
    const TransparencyScanOptions& options) {
  return scan(std::move(bytes), options, EncryptedInput::Refused);
}

FixTransparencyResultOf<TransparencyScan> scan_transparency(
    std::span<const std::uint8_t> bytes, const TransparencyScanOptions& options) {
  return scan_transparency(
      std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), options);
}

FixTransparencyResultOf<RecordedPage> scanned_page_recording(const TransparencyScan& scan,
                                                             std::size_t index) {
  auto page = record_page(scan.source, index, scan.record);
  if (!page) return std::unexpected(read_error(page.error().message()));
  return std::move(*page);
}

FixTransparencyResultOf<TransparencyAnalysis> analyze_transparency(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes,
    const TransparencyScanOptions& options) {
  auto scanned = scan(std::move(bytes), options, EncryptedInput::ReadWithoutPassword);
  if (!scanned) return std::unexpected(scanned.error());
  return std::move(scanned->analysis);
}

FixTransparencyResultOf<TransparencyAnalysis> analyze_transparency(
    std::span<const std::uint8_t> bytes, const TransparencyScanOptions& options) {
  return analyze_transparency(
      std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), options);
}

std::string fix_transparency_error(const FixTransparencyError& error) {
  switch (error.kind) {
    case FixTransparencyError::Kind::Read: return "cannot read the PDF file: " + error.text;
    case FixTransparencyError::Kind::Encrypted: return "the PDF file is encrypted";
    case FixTransparencyError::Kind::Write: return "cannot write the fixed PDF file: " + error.text;
  }
  return {};
}

bool transparency_page_at_risk(const TransparencyPageInfo& page) {
  const bool cmyk =
      page.blending_space && page.blending_space->kind == ColorSpaceFamily::Kind::Cmyk;
  if (cmyk) return false;
  for (const TransparencyImageInfo& image : page.images) {
    if (image.solid_background) return true;
  }
  return false;
}

bool transparency_at_risk(const TransparencyAnalysis& analysis) {
  bool any_transparency = false;
  for (const TransparencyPageInfo& page : analysis.pages) {
    if (transparency_page_at_risk(page)) return true;
    any_transparency = any_transparency || page.transparency;
  }
  return !analysis.form_groups.empty() && any_transparency;
}

std::string blending_space_name(const BlendingSpace& space) {
  return space ? color_family_label(*space) : "not set";
}

}  // namespace tunsel::pdf
