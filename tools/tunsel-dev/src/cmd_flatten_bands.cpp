// `tunsel-dev flatten-bands FILE --page N --dpi D --out OUT.pdf [--cmyk-profile FILE]`: records
// one page and writes it as a one-page PDF of band images through the flatten render.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel-pdf/edit/pdf_numbers.h"
#include "tunsel-pdf/flatten/flatten_color_space.h"
#include "tunsel-pdf/flatten/flatten_sink.h"
#include "tunsel/record_warning.h"

namespace tunsel::dev {
namespace {

namespace ppdf = platform::pdf;

// Edit errors carry a code of their own, which goes to the user unchanged.
cli::CliError from_edit_error(const pdf::PdfEditError& error) {
  return cli_error(error.code, error.message);
}

// Only the message of a PdfError is used, so whichever document step failed, the user sees
// write-failed, one of the codes the usage text lists.
cli::CliError from_pdf_error(const ppdf::PdfError& error) {
  return cli_error("write-failed", error.message);
}

// Everything run and report need once the document itself is gone: the finished file, and the
// facts about the images and the render that go into the JSON.
struct FlattenedPage {
  std::vector<std::uint8_t> bytes;
  std::vector<pdf::FlattenedImage> images;
  RecordWarningSet render_warnings;
  PixelSize size;
};

// A new document holding one page of the recorded page's size whose content is the band
// images, in the order the flatten makes its objects: colour space functions, images, content.
std::expected<FlattenedPage, cli::CliError> flatten_to_pdf(const RecordedPage& page, double dpi) {
  // The document is built in memory and handed back as bytes, so a failure at any step below
  // leaves nothing on disk.
  auto doc = ppdf::EditDocument::create();
  if (!doc) return std::unexpected(from_pdf_error(doc.error()));
  // The colour spaces come first because the sink is given them when it is constructed, before any
  // image is made.
  auto space = pdf::rewrite_flatten_color_spaces(*doc, page.colorants);
  if (!space) return std::unexpected(from_edit_error(space.error()));

  FlattenedPage out;
  // The same pixel height is given to the sink and later reported as height_px, so the images and
  // the report rest on one computation.
  out.size = page_pixel_size(page.width_pt, page.height_pt, dpi);
  const ppdf::Object xobjects = doc->new_dict();
  std::vector<pdf::ContentOperation> operations;
  // Image numbering starts at 0 for this new document, in line with the names Ink0, Ink1 in the
  // usage text.
  std::uint32_t counter = 0;
  // The sink works on objects owned by this function: the document, the XObject dictionary, the
  // counter and the operations list. They are declared before it and so outlive it. The rectangle
  // is the full page in points, with its origin at 0 0, the same box that becomes the MediaBox
  // below.
  pdf::FlattenSink sink(pdf::FlattenTarget{*doc,
                                           *space,
                                           counter,
                                           xobjects,
                                           {0, 0, page.width_pt, page.height_pt},
                                           out.size.height,
                                           operations});
  RenderOptions options;  // tile 256, anti-aliased, overprint simulated
  options.dpi = dpi;
  // The count passed is that of the whole display list, so no recorded item is left out. The image
  // list is read from the sink after this call and the operations are encoded after it, because
  // the render is what feeds the sink; encoding earlier would give a page without its images.
  auto warnings = pdf::render_page_for_flatten(page, page.display_list.items.size(), options,
                                               std::nullopt, sink);
  if (!warnings) return std::unexpected(from_edit_error(warnings.error()));
  out.render_warnings = *warnings;
  out.images = sink.images();

  auto content = pdf::encode_content_operations(operations);
  if (!content) return std::unexpected(from_edit_error(content.error()));
  // The bytes are plain content operators with no filter applied, hence Decoded. The cast only
  // changes the character type that the stream call expects.
  auto content_id = doc->add_stream(
      doc->new_dict(), {reinterpret_cast<const std::uint8_t*>(content->data()), content->size()},
      ppdf::StreamBytes::Decoded);
  if (!content_id) return std::unexpected(from_pdf_error(content_id.error()));

  // Used as it comes for the page's Parent entry, and resolved further down where entries of the
  // page tree node itself are set.
  const ppdf::Object pages = doc->catalog().get("Pages");
  const Rect box{0, 0, page.width_pt, page.height_pt};
  ppdf::Object resources = doc->new_dict();
  ppdf::Object page_dict = doc->new_dict();
  // The braced list is evaluated in full, left to right, before the loop body first runs. All six
  // entries are therefore attempted, and the loop then reports the first failure in list order.
  // XObject is put into resources before resources goes into the page dictionary; keep that order
  // when adding entries.
  for (auto status : {ppdf::set_entry(resources, "XObject", xobjects),
                      ppdf::set_entry(page_dict, "Type", ppdf::name_object("Page")),
                      ppdf::set_entry(page_dict, "Parent", pages),
                      ppdf::set_entry(page_dict, "MediaBox", pdf::pdf_rect_array(*doc, box)),
                      ppdf::set_entry(page_dict, "Resources", resources),
                      ppdf::set_entry(page_dict, "Contents", doc->reference(*content_id))}) {
    if (!status) return std::unexpected(from_pdf_error(status.error()));
  }
  // The page becomes an object of its own only once its dictionary is complete, because Kids has
  // to refer to it by its id.
  auto page_id = doc->add_object(page_dict);
  if (!page_id) return std::unexpected(from_pdf_error(page_id.error()));
  ppdf::Object kids = doc->new_array();
  // Kids receives its one page before it is stored in the page tree, and Count must agree with its
  // length: one item, so 1. As above, all three calls run before the first status is looked at.
  for (auto status : {ppdf::push_item(kids, doc->reference(*page_id)),
                      ppdf::set_entry(pages.resolve(), "Kids", kids),
                      ppdf::set_entry(pages.resolve(), "Count", ppdf::int_object(1))}) {
    if (!status) return std::unexpected(from_pdf_error(status.error()));
  }
  // Saving comes last, since the page is reachable from the catalog only after Kids has been set.
  auto bytes = pdf::save_pdf_for_edit(*doc);
  if (!bytes) return std::unexpected(from_edit_error(bytes.error()));
  out.bytes = std::move(*bytes);
  return out;
}

// Combines three sources: page and dpi as they were asked for, the pixel size and images of the
// render, and the warnings of both the recording and the render in one list.
platform::json::Json report(const PageCommandArgs& args, const RecordedPage& page,
                            const FlattenedPage& flat) {
  platform::json::Json images = platform::json::Json::array();
  for (const pdf::FlattenedImage& image : flat.images) {
    platform::json::Json entry = platform::json::Json::object();
    entry["name"] = image.name;
    // Written in the PDF's own reference notation, so object 7 of generation 0 appears as "7 0 R"
    // and can be looked up in the output file.
    entry["object"] = fmt::format("{} {} R", image.object.number, image.object.generation);
    entry["width"] = image.width;
    entry["height"] = image.height;
    platform::json::Json cm = platform::json::Json::array();
    // A float widened to double shows digits it never had, 0.1 becoming 0.10000000149011612, so
    // each matrix value goes through single_for_file instead of being pushed directly.
    for (float v : image.cm) cm.push_back(platform::json::single_for_file(v));
    entry["cm"] = std::move(cm);
    images.push_back(std::move(entry));
  }
  platform::json::Json out = platform::json::Json::object();
  out["page"] = args.page;
  out["dpi"] = args.dpi;
  out["width_px"] = flat.size.width;
  out["height_px"] = flat.size.height;
  out["images"] = std::move(images);
  out["warnings"] = warnings_json(page.warnings, flat.render_warnings);
  return out;
}

// Cheap checks come first: options, then the paths, then the profile, and only after those the
// recording and the render. The output file is touched once, at the end, when the complete PDF is
// in memory.
int run(std::span<const std::string> argv) {
  std::string out_path;
  auto args = parse_page_command(
      argv,
      [&](const std::string& option,
          const std::string* next) -> std::expected<bool, cli::CliError> {
        if (option == "--out") {
          // A null next means that --out was the last argument.
          if (next == nullptr) return std::unexpected(invalid_option("--out needs a file"));
          out_path = *next;
          return true;
        }
        return std::unexpected(
            invalid_option("unknown option: " + option, "run `tunsel-dev flatten-bands --help`"));
      });
  if (!args) return fail_with(args.error());
  // Catches both a missing --out and one given an empty name, since out_path starts out empty.
  if (out_path.empty()) return fail_with(invalid_option("--out OUT.pdf is required"));
  // Compares the files the paths refer to, not their spelling, so another way of writing the
  // input's path is refused too.
  if (platform::os::paths_refer_to_same_file(out_path, args->file)) {
    return fail_with(cli_error("same-file", "the output names the input: " + args->file));
  }
  auto profile = load_profile_option(args->cmyk_profile);
  if (!profile) return fail_with(profile.error());
  auto page = load_recorded_page(args->file, args->page, *profile);
  if (!page) return fail_with(page.error());

  auto flat = flatten_to_pdf(*page, args->dpi);
  if (!flat) return fail_with(flat.error());
  auto written =
      platform::os::write_file_atomically(out_path, std::as_bytes(std::span(flat->bytes)));
  if (!written) return fail_with(cli_error("write-failed", written.error().message));
  return print_json(report(*args, *page, *flat));
}

// An object at namespace scope, constructed during static initialization, which is why run needs
// no caller by name here. The error codes in the text are part of what users see; a new code
// returned above belongs in that list as well.
const CommandRegistration registration{Command{
    "flatten-bands", "write one page as a PDF of band images through the flatten render",
    "usage: tunsel-dev flatten-bands FILE --page N --dpi D --out OUT.pdf [--cmyk-profile FILE]\n\n"
    "Records the page and renders it band by band (256 rows) into image objects Ink0, Ink1, ...\n"
    "of a new one-page PDF whose MediaBox is [0 0 width height] of the recorded page. The\n"
    "images have one component per ink in plane order: DeviceCMYK for the process inks only,\n"
    "otherwise an NChannel DeviceN space. OUT.pdf takes its name only when complete.\n"
    "Prints page, dpi, width_px, height_px, the images (name, object, width, height, cm) and\n"
    "the warnings of the recording and the render.\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, page-range, invalid-option,\n"
    "same-file, image-too-large, render-failed, write-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
