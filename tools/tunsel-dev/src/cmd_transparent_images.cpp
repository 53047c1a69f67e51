// `tunsel-dev transparent-images FILE --page N --dpi D [--cmyk-profile FILE]`: the images a
// page draws with transparency, in painting order, each with the inks of the background
// under it at D.
#include <string>

#include <fmt/format.h>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/json/writer.h"
#include "platform/pdf/blend_mode_names.h"
#include "tunsel/transparent_images.h"

namespace tunsel::dev {
namespace {

// Builds the report of one image. It needs the page as well, because the backdrop is looked up on
// the page and the inks take their names from the page's colorants. A missing object or backdrop
// is written as JSON null, so the keys are the same whatever the image lacks.
platform::json::Json image_json(const RecordedPage& page, const TransparentImage& image,
                                double dpi) {
  platform::json::Json out = platform::json::Json::object();
  out["item_index"] = image.item_index;
  // An object numbered 12 of generation 0 becomes "12 0 R", the way a PDF file writes a reference.
  out["object"] = image.object ? platform::json::Json(fmt::format("{} {} R", image.object->number,
                                                                  image.object->generation))
                               : platform::json::Json(nullptr);
  out["width"] = image.width;
  out["height"] = image.height;
  out["opacity"] = platform::json::single_for_file(image.opacity);
  out["blend_mode"] = std::string(platform::pdf::blend_mode_name(image.blend_mode));
  out["has_alpha"] = image.has_alpha;
  out["in_group"] = image.in_group;
  out["soft_mask"] = image.soft_mask;
  const Affine& t = image.transform;
  out["transform"] = platform::json::Json::array({t.a, t.b, t.c, t.d, t.e, t.f});
  // No backdrop is an answer and not a failure: the image is still listed and the command goes on
  // to the next.
  const auto backdrop = image_backdrop_inks(page, image, dpi);
  if (!backdrop) {
    out["backdrop"] = nullptr;
  } else {
    platform::json::Json inks = platform::json::Json::object();
    // Amount k belongs to colorant k, so both lists are walked together and the walk ends with the
    // shorter one: three amounts beside four colorants give three entries.
    for (std::size_t k = 0; k < backdrop->size() && k < page.colorants.size(); ++k) {
      inks[page.colorants[k].name] = platform::json::single_for_file((*backdrop)[k]);
    }
    out["backdrop"] = std::move(inks);
  }
  return out;
}

int run(std::span<const std::string> argv) {
  auto args = parse_page_command(
      argv,
      [](const std::string& option, const std::string*) -> std::expected<bool, cli::CliError> {
        // This command adds no option of its own, so the callback refuses whatever option it is
        // handed.
        return std::unexpected(invalid_option("unknown option: " + option,
                                              "run `tunsel-dev transparent-images --help`"));
      });
  if (!args) return fail_with(args.error());
  // Loaded before the page, because the page is recorded with it.
  auto profile = load_profile_option(args->cmyk_profile);
  if (!profile) return fail_with(profile.error());
  auto page = load_recorded_page(args->file, args->page, *profile);
  if (!page) return fail_with(page.error());

  // Made an array up front, so that a page without such images prints an empty list and not null.
  platform::json::Json images = platform::json::Json::array();
  for (const TransparentImage& image : collect_transparent_images(*page)) {
    images.push_back(image_json(*page, image, args->dpi));
  }
  platform::json::Json out = platform::json::Json::object();
  out["page"] = args->page;
  out["images"] = std::move(images);
  return print_json(out);
}

// Registered during static initialisation, so that main finds the command by this name. main
// prints the usage text itself when help is asked for, and `run` is then not called.
const CommandRegistration registration{Command{
    "transparent-images", "list the images a page draws with transparency and their backdrops",
    "usage: tunsel-dev transparent-images FILE --page N --dpi D [--cmyk-profile FILE]\n\n"
    "Prints {page, images} in painting order; each image has item_index (its top-level item),\n"
    "object (\"n g R\", null for inline images), width, height, opacity (with every enclosing\n"
    "group's), blend_mode (PDF name), has_alpha, in_group, soft_mask, transform (image samples\n"
    "to page points, y down) and backdrop: the inks under it at D as {colorant: amount 0..1},\n"
    "or null when the background is not one solid colour (or the page is too large at D).\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, page-range, invalid-option.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
