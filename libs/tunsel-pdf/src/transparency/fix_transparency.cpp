/*
 * Rewrites a PDF so that its transparency blends in CMYK and soft-masked images on a solid
 * background become opaque CMYK images. fix_transparency_in_pdf runs edit_and_save, which scans
 * the input, edits the scanned document in place and saves an incremental update. check_output
 * then opens the new bytes and records every page before they are handed out.
 * FixTransparencyResult is passed through the edits and gathers the changes made and the images
 * skipped, with reasons. With no change made, the input bytes are returned as they were.
 */
#include "tunsel-pdf/transparency/fix_transparency.h"

#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "platform/pdf/blend_mode_names.h"
#include "platform/pdf/edit_object.h"
#include "platform/pdf/flate.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/transparency/preblend.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel::pdf {
namespace {

namespace ppdf = platform::pdf;
using ppdf::EditDocument;
using ppdf::Object;
using ppdf::ObjectId;

// Serves both the save and the check of the output, so a page that fails to record afterwards is
// reported as a write error too.
FixTransparencyError write_error(std::string text) {
  return FixTransparencyError{FixTransparencyError::Kind::Write, std::move(text)};
}

// The calls in the braces have all run, in order, before this function looks at them. A false
// result therefore says that at least one failed, not that nothing was written.
bool set_all(std::initializer_list<ppdf::PdfStatus> statuses) {
  for (const auto& status : statuses) {
    if (!status) return false;
  }
  return true;
}

// Number 12, generation 0 gives "image 12 0 R".
std::string object_label(const ObjectId& id) {
  return fmt::format("image {} {} R", id.number, id.generation);
}

// The page's transparency group given a CMYK blending space; the change it made, if any.
std::optional<FixChange> fix_page_group(EditDocument& doc, const TransparencyPageInfo& info,
                                        ObjectId page_id) {
  // Three cases: a Group held by reference, one written inside the page, and none. An empty return
  // means that no change is reported for the page.
  const Object page = doc.reference(page_id);
  const auto group = page.is_dict() ? dictionary_entry(page.resolve(), "Group") : std::nullopt;
  const std::string from =
      fmt::format("blending space {} -> CMYK", blending_space_name(info.blending_space));
  // The group object itself is edited, so other pages that refer to it change with it, and each of
  // those pages still reports its own change.
  if (group && group->is_reference()) {
    const Object target = group->resolve();
    if (!target.is_dict() || target.is_stream() || !is_transparency_group(target)) {
      return std::nullopt;
    }
    if (!set_all({ppdf::set_entry(*group, "CS", ppdf::name_object("DeviceCMYK"))})) {
      return std::nullopt;
    }
    return FixChange{"page-blending-space", info.page, std::nullopt, from};
  }
  // A direct group has no object number of its own, so it is set on the page again after the edit.
  if (group && group->is_dict()) {
    if (!is_transparency_group(*group)) return std::nullopt;
    if (!set_all({ppdf::set_entry(*group, "CS", ppdf::name_object("DeviceCMYK")),
                  ppdf::set_entry(page, "Group", *group)})) {
      return std::nullopt;
    }
    return FixChange{"page-blending-space", info.page, std::nullopt, from};
  }
  // Also reached when Group is neither a reference nor a dictionary; the new group then takes its
  // place.
  if (!page.is_dict()) return std::nullopt;
  const Object added = doc.new_dict();
  if (!set_all({ppdf::set_entry(added, "Type", ppdf::name_object("Group")),
                ppdf::set_entry(added, "S", ppdf::name_object("Transparency")),
                ppdf::set_entry(added, "CS", ppdf::name_object("DeviceCMYK")),
                ppdf::set_entry(page, "Group", added)})) {
    return std::nullopt;
  }
  return FixChange{"page-blending-space-added", info.page, std::nullopt,
                   "added a CMYK blending space (the page had none)"};
}

// Works like fix_page_group but never adds a group: a form without one is left alone. The change
// names the form's object and no page.
std::optional<FixChange> fix_form_group(EditDocument& doc, const FormGroupInfo& info) {
  const Object form = doc.reference(info.object);
  if (!form.is_stream()) return std::nullopt;
  const auto group = dictionary_entry(form.resolve(), "Group");
  if (!group) return std::nullopt;
  const Object cmyk = ppdf::name_object("DeviceCMYK");
  if (group->is_reference()) {
    const Object target = group->resolve();
    if (!target.is_dict() || !set_all({ppdf::set_entry(*group, "CS", cmyk)})) return std::nullopt;
  } else if (group->is_dict()) {
    if (!set_all({ppdf::set_entry(*group, "CS", cmyk), ppdf::set_entry(form, "Group", *group)}))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  return FixChange{"form-blending-space", std::nullopt, info.object,
                   fmt::format("form {} {} R: blending space {} -> CMYK", info.object.number,
                               info.object.generation, color_family_label(info.blending_space))};
}

// A stream's data as the writer stores it: Flate when that is shorter by the save's rule.
bool store_stream_data(EditDocument& doc, ObjectId id, std::span<const std::uint8_t> plain) {
  // Expects a dictionary without Filter or DecodeParms, since a leftover entry would describe
  // other data. Both callers see to that: add_mask builds a new dictionary and replace_image
  // empties the old one first.
  const auto flate = ppdf::flate_when_shorter(plain, kFlateMinSaving);
  if (!flate) {
    return static_cast<bool>(doc.set_stream_bytes(id.number, plain, ppdf::StreamBytes::Decoded));
  }
  // The bytes are marked as already encoded, so the filter has to be named by hand afterwards.
  if (!doc.set_stream_bytes(id.number, *flate, ppdf::StreamBytes::Encoded)) return false;
  return static_cast<bool>(
      ppdf::set_entry(doc.reference(id), "Filter", ppdf::name_object("FlateDecode")));
}

// The bits must be packed as a 1-bit image needs them, each row filled up to a whole byte: a width
// of 10 takes 2 bytes per row. There is no Decode entry, so by the PDF rules a 1 leaves the pixel
// unpainted.
std::optional<ObjectId> add_mask(EditDocument& doc, std::uint32_t w, std::uint32_t h,
                                 const std::vector<std::uint8_t>& bits) {
  const Object dict = doc.new_dict();
  if (!set_all({ppdf::set_entry(dict, "Type", ppdf::name_object("XObject")),
                ppdf::set_entry(dict, "Subtype", ppdf::name_object("Image")),
                ppdf::set_entry(dict, "Width", ppdf::int_object(w)),
                ppdf::set_entry(dict, "Height", ppdf::int_object(h)),
                ppdf::set_entry(dict, "ImageMask", ppdf::bool_object(true)),
                ppdf::set_entry(dict, "BitsPerComponent", ppdf::int_object(1))})) {
    return std::nullopt;
  }
  // Added empty because store_stream_data works on an object number, which exists only once the
  // stream is in the document.
  auto id = doc.add_stream(dict, {}, ppdf::StreamBytes::Decoded);
  if (!id || !store_stream_data(doc, *id, bits)) return std::nullopt;
  return *id;
}

// The image stream rewritten under its own number: every entry of its dictionary replaced by
// those of an opaque CMYK image, and its data by the pre-blended samples.
bool replace_image(EditDocument& doc, ObjectId id, std::uint32_t w, std::uint32_t h,
                   const PreblendedImage& blended, bool masked) {
  // Keeping the number means that the resources which name this image need no edit.
  const Object stream = doc.reference(id);
  const Object dict = stream.resolve();
  std::optional<Object> interpolate;
  // The one entry that outlives the rewrite; it is copied before the dictionary is emptied.
  if (const auto value = dictionary_entry(dict, "Interpolate")) {
    auto copy = doc.copy_keeping_numbers(*value);
    if (!copy) return false;
    interpolate = *copy;
  }
  std::vector<std::string> keys;
  // Keys are collected first because removing entries while walking by index would shift the ones
  // not yet visited.
  for (std::size_t i = 0; i < dict.size(); ++i) keys.push_back(dict.key_at(i));
  for (const std::string& key : keys) {
    // Clearing everything drops SMask, the old filters and any Decode array, none of which fit the
    // new samples.
    if (!ppdf::remove_entry(dict, key)) return false;
  }
  if (!set_all({ppdf::set_entry(dict, "Type", ppdf::name_object("XObject")),
                ppdf::set_entry(dict, "Subtype", ppdf::name_object("Image")),
                ppdf::set_entry(dict, "Width", ppdf::int_object(w)),
                ppdf::set_entry(dict, "Height", ppdf::int_object(h)),
                ppdf::set_entry(dict, "ColorSpace", ppdf::name_object("DeviceCMYK")),
                ppdf::set_entry(dict, "BitsPerComponent", ppdf::int_object(8))})) {
    return false;
  }
  if (interpolate && !ppdf::set_entry(dict, "Interpolate", *interpolate)) return false;
  // The hard mask has the same width and height as the image, so its bits match the samples one to
  // one.
  if (masked) {
    const auto mask = add_mask(doc, w, h, blended.mask);
    if (!mask || !ppdf::set_entry(dict, "Mask", doc.reference(*mask))) return false;
  }
  return store_stream_data(doc, id, blended.cmyk);
}

// An empty list means the samples follow the page's inks, which is fine with exactly four.
// Otherwise the list must be 0, 1, 2, 3 in that order: {0, 1, 2} or {0, 1, 2, 4} fails, as the
// samples could not be written as DeviceCMYK.
bool process_colorants(const ImageItemSamples& samples, std::size_t page_inks) {
  if (samples.colorants.empty()) return page_inks == 4;
  return samples.colorants == std::vector<std::uint16_t>{0, 1, 2, 3};
}

// A missing or non-integer Width or Height counts as a mismatch, as does an image declared 8000
// wide but decoded at 4000.
bool has_own_size(const Object& image, const ImageItemSamples& samples) {
  const auto w = image.get("Width").as_int();
  const auto h = image.get("Height").as_int();
  return w && h && *w == samples.width && *h == samples.height;
}

// Holds references only, so it must not outlive the document, the options or the result it was
// built from. The two lists belong to the result and grow as images are handled.
struct PreblendContext {
  EditDocument& doc;
  const FixTransparencyOptions& options;
  bool has_intent_profile = false;
  std::vector<FixChange>& changes;
  std::vector<FixSkip>& skipped;
};

// A page of the scan recorded again when an image first needs its samples, then kept for
// the page's other images; the scan held no recording.
class PageRecording {
 public:
  PageRecording(const TransparencyScan& scan, std::size_t index) : scan_(scan), index_(index) {}

  // None when the page does not record; error() then tells why.
  const RecordedPage* get() {
    // Testing the error as well keeps a page that failed from being recorded again for its next
    // image.
    if (!page_ && !error_) {
      auto recorded = scanned_page_recording(scan_, index_);
      if (recorded) {
        page_ = std::move(*recorded);
      } else {
        error_ = recorded.error();
      }
    }
    // The pointer leads into this object and is valid only as long as the object lives.
    return page_ ? &*page_ : nullptr;
  }
  const std::optional<FixTransparencyError>& error() const { return error_; }

 private:
  // Borrowed: the scan has to outlive the recording.
  const TransparencyScan& scan_;
  std::size_t index_;
  // At most one of these two is set, and both are empty until the first get().
  std::optional<RecordedPage> page_;
  std::optional<FixTransparencyError> error_;
};

// Stops without a record when the page cannot be recorded again (the caller returns
// recording.error()).
void preblend_image(PreblendContext& ctx, std::uint64_t page_number, PageRecording& recording,
                    const ScannedImage& scanned, const TransparencyImageInfo& info) {
  // The tests run from cheap to costly: what the scan already knows is checked first, and the page
  // is recorded again only for an image that passes. Each refusal adds one FixSkip with a code and
  // a message; the image is rewritten only after the last test.
  const TransparentImage& image = scanned.image;
  const auto skip = [&](std::string code, std::string message) {
    ctx.skipped.push_back(FixSkip{std::move(code), page_number, info.object, std::move(message)});
  };
  if (!info.object) {
    return skip("inline-image",
                "an inline transparent image was not changed (only image XObjects can be)");
  }
  const ObjectId id = *info.object;
  const std::string label = object_label(id);
  // The background is blended into the samples, so one image object can match only one place.
  if (info.placements >= 2) {
    return skip("drawn-more-than-once",
                fmt::format("{} is drawn {} times; each place has its own background", label,
                            info.placements));
  }
  if (image.in_group) {
    return skip("transparency-group",
                label + " is inside a transparency group; removing it needs a content change");
  }
  if (image.soft_mask) {
    return skip("graphics-soft-mask", "a soft mask of the graphics state applies to " + label +
                                          "; removing it needs a content change");
  }
  // The small tolerance absorbs rounding: 0.9995 passes as opaque. At 0.998 the image is skipped
  // although the message shows 1.00.
  if (image.opacity < 0.999f) {
    return skip("opacity", fmt::format("{} has an opacity of {:.2f}; removing it needs a content "
                                       "change",
                                       label, image.opacity));
  }
  if (image.blend_mode != BlendMode::Normal) {
    return skip("blend-mode",
                fmt::format("{} uses the blend mode {}; removing it needs a content change", label,
                            platform::pdf::blend_mode_name(image.blend_mode)));
  }
  if (!image.has_alpha) return skip("no-soft-mask", label + " has no soft mask");
  // Dereferenced without a test, so this function is meant for images with a background, which
  // edit_and_save selects by solid_background.
  const std::vector<float>& background = *scanned.background;
  // Channels 0 to 3 are C, M, Y and K, and later ones are spot inks. {0, 0, 0, 0.2, 0.5} is
  // skipped because a CMYK image has nowhere to put the 0.5.
  for (std::size_t k = 4; k < background.size(); ++k) {
    if (background[k] > 0) {
      return skip("spot-background", label + ": there is a spot color under the image");
    }
  }
  const RecordedPage* recorded = recording.get();
  if (recorded == nullptr) return;
  const RecordedPage& page = *recorded;
  const Object original = ctx.doc.reference(id);
  const auto samples = image_item_samples(page, image.item_index);
  // A recording may decode a very large image at a reduced size; pre-blending that would
  // replace the image by a downsampled copy.
  if (!samples || (original.is_stream() && !has_own_size(original.resolve(), *samples))) {
    return skip("unreadable-image", label + ": the samples could not be read");
  }
  if (!process_colorants(*samples, page.colorants.size())) {
    return skip("spot-image", label + " uses spot colors");
  }
  // Four samples per pixel are required before blending reads them: 2 x 3 pixels need 24. The
  // width is widened first so that the product is not cut to 32 bits.
  if (samples->samples.size() != std::size_t{samples->width} * samples->height * 4) {
    return skip("unreadable-image", label + ": the samples could not be read");
  }
  if (!original.is_stream()) return skip("not-an-image", label + " is not an image stream");
  const Object dict = original.resolve();
  // RGB and Lab images need a CMYK profile to be converted with: either one given in the options,
  // or the file's output intent when its use is allowed and it holds a profile.
  if (!ctx.options.scan.cmyk_profile && is_rgb_or_lab_image(ctx.doc, dict) &&
      !(ctx.options.scan.use_output_intent && ctx.has_intent_profile)) {
    return skip("needs-cmyk-profile",
                label + " is RGB: give a CMYK profile, or add an output intent to the file");
  }
  // A background with fewer than four values leaves the remaining inks at 0.
  std::array<float, 4> process{};
  for (std::size_t k = 0; k < 4 && k < background.size(); ++k) process[k] = background[k];
  const PreblendedImage blended = preblend_on_background(*samples, process);
  const std::uint64_t pixels = std::uint64_t{samples->width} * samples->height;
  // Of 100 pixels, 100 transparent ones mean a skip, 30 mean a hard mask, and 0 mean a plain
  // opaque image.
  if (blended.transparent_pixels == pixels) {
    return skip("fully-transparent", label + " is fully transparent");
  }
  const bool masked = blended.transparent_pixels > 0;
  if (!replace_image(ctx.doc, id, samples->width, samples->height, blended, masked)) {
    return skip("not-an-image", label + " is not an image stream");
  }
  std::string inks;
  // A background of 20% black alone reads "0/0/0/20".
  for (const std::string& text : ink_percent_texts(process, 4)) {
    inks += (inks.empty() ? "" : "/") + text;
  }
  ctx.changes.push_back(FixChange{
      "image-preblended", page_number, id,
      fmt::format("{} ({}) pre-blended on the solid background C/M/Y/K {}%; soft mask removed{}",
                  label, info.color, inks, masked ? ", hard mask added" : "")});
}

// The fixed file opened and every page recorded again, as a reader of it would. The bytes
// are lent to the reader and handed back, so the output is held once.
FixTransparencyResultOf<std::vector<std::uint8_t>> check_output(std::vector<std::uint8_t> bytes) {
  // The inner block ends the life of the document, and with it the reader's hold on the bytes,
  // before the use count is tested. Moving the vector out while a reader still shared it would
  // empty it under that reader.
  auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
  {
    auto source = open_document(shared);
    if (!source) return std::unexpected(write_error(source.error().message()));
    RecordOptions record;
    record.annotation_mode = 1;
    record.black_point_compensation = 1;
    record.convert_spots = 0;
    // The first page that fails ends the check and the whole fix, so the caller gets an error
    // instead of an output. Page numbers in the text count from 1.
    for (std::size_t i = 0; i < source->page_count(); ++i) {
      if (auto page = record_page(*source, i, record); !page) {
        return std::unexpected(
            write_error(fmt::format("page {}: {}", i + 1, page.error().message())));
      }
    }
    // The images the reader loaded for the check are of no further use.
    source->document.drop_cached_resources();
  }
  // Every reader is gone with the document; should one still hold the bytes, keep them.
  if (shared.use_count() != 1) return std::vector<std::uint8_t>(*shared);
  // The vector belongs to the shared pointer, so without the move it would be copied.
  return std::move(*shared);
}

// Steps 1 to 6 of the fix: the scan, the edits and the saved update (none when nothing
// changed). The scan, with its document and its reader of the input, is gone on return.
FixTransparencyResultOf<std::optional<std::vector<std::uint8_t>>> edit_and_save(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, const FixTransparencyOptions& options,
    FixTransparencyResult& result) {
  auto scanned = scan_transparency(std::move(bytes), options.scan);
  if (!scanned) return std::unexpected(scanned.error());
  TransparencyScan& scan = *scanned;
  EditDocument& doc = scan.document;

  // Blending spaces come first, then images; the changes are listed in that order.
  if (!options.keep_blending_space) {
    for (const TransparencyPageInfo& info : scan.analysis.pages) {
      // A page with no known blending space counts as not CMYK and is handed on, which is how a
      // page without a group gets one.
      const bool cmyk =
          info.blending_space && info.blending_space->kind == ColorSpaceFamily::Kind::Cmyk;
      // Page numbers count from 1 and page_map from 0, so page 1 uses entry 0; a page beyond the
      // map is left out.
      if (!info.transparency || cmyk || info.page - 1 >= scan.page_map.size()) continue;
      if (auto change = fix_page_group(doc, info, scan.page_map[info.page - 1])) {
        result.changes.push_back(std::move(*change));
      }
    }
    for (const FormGroupInfo& info : scan.analysis.form_groups) {
      if (auto change = fix_form_group(doc, info)) result.changes.push_back(std::move(*change));
    }
  }
  if (options.preblend) {
    // The profile is looked up once for all images. The fields are filled by position, so their
    // order in the struct matters here.
    PreblendContext ctx{doc, options, output_intent_profile(doc) != nullptr, result.changes,
                        result.skipped};
    for (std::size_t i = 0; i < scan.pages.size(); ++i) {
      const PageScan& page = scan.pages[i];
      const auto& infos = scan.analysis.pages[i].images;
      // Made anew for each page, so at most one page's recording is held at a time.
      PageRecording recording(scan, i);
      // Entry j of both lists describes the same image, so the loop stops at the shorter one.
      for (std::size_t j = 0; j < page.images.size() && j < infos.size(); ++j) {
        // An image without a solid background is passed over without a skip record.
        if (!infos[j].solid_background) continue;
        preblend_image(ctx, i + 1, recording, page.images[j], infos[j]);
        // A page that cannot be recorded again ends the fix before anything is saved, even if
        // earlier edits succeeded.
        if (recording.error()) return std::unexpected(*recording.error());
      }
    }
  }
  // Moved only now because the loops above read from it. The analysis describes the input, not the
  // fixed file.
  result.analysis = std::move(scan.analysis);
  // The recorder's reader goes before the save.
  scan.source = SourceDocument{};
  // An empty optional is success without changes, distinct from an error; the skipped list may
  // still have entries.
  if (result.changes.empty()) return std::optional<std::vector<std::uint8_t>>{};
  // An incremental save appends the changed objects after the original bytes.
  auto saved = doc.write_incremental();
  if (!saved) return std::unexpected(write_error(saved.error().message));
  return std::optional(std::move(*saved));
}

}  // namespace

// Gives whole percents without a sign, at most limit of them. Halves round away from zero, so
// 0.125 becomes "13", and values above 1 are not capped.
std::vector<std::string> ink_percent_texts(std::span<const float> values, std::size_t limit) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < values.size() && i < limit; ++i) {
    out.push_back(fmt::format("{}", static_cast<long long>(std::lround(values[i] * 100.0f))));
  }
  return out;
}

FixTransparencyResultOf<FixTransparencyResult> fix_transparency_in_pdf(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, const FixTransparencyOptions& options) {
  // A null pointer is treated as an empty file, so the code below can dereference bytes; the scan
  // then decides what an empty input means.
  if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
  FixTransparencyResult result;
  auto saved = edit_and_save(bytes, options, result);
  if (!saved) return std::unexpected(saved.error());
  // Nothing changed, so the input is copied out and the check is not run. This is why bytes must
  // still be held at this point.
  if (!*saved) {
    result.bytes.assign(bytes->begin(), bytes->end());
    return result;
  }
  // The input is not needed for the check: let it go unless the caller keeps it.
  bytes.reset();
  auto checked = check_output(std::move(**saved));
  if (!checked) return std::unexpected(checked.error());
  result.bytes = std::move(*checked);
  return result;
}

// Copies the input into shared storage first, so the caller's buffer is needed only for the
// duration of the call.
FixTransparencyResultOf<FixTransparencyResult> fix_transparency_in_pdf(
    std::span<const std::uint8_t> bytes, const FixTransparencyOptions& options) {
  return fix_transparency_in_pdf(
      std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), options);
}

}  // namespace tunsel::pdf
