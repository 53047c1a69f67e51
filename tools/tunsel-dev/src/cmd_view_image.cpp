// `tunsel-dev view-image FILE --page N [--dpi D | --thumbnail W] [--region X,Y,W,H] [--ink K]
// [--total-ink] [--hidden K,…] [--out F.png]`, `… --sample X,Y` and `… --coverage`: the
// desktop viewer's screen images, ink readout and coverage of one page.
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"
#include "tunsel-app/view/view_render.h"
#include "tunsel-cli/tools/png_encode.h"

namespace tunsel::dev {
namespace {

// The command line after parsing. `page` and `dpi` are kept here and copied into `request` once
// all arguments are read; the page counts from 1 here and from 0 in the request.
struct Options {
  std::string file;
  std::uint32_t page = 1;  // from 1
  double dpi = 72;
  // When set, the thumbnail renderer is used and `request` gives it only the page.
  std::optional<std::uint32_t> thumbnail_width;
  app::ViewRenderRequest request;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> sample;
  bool coverage = false;
  std::string out;
};

// Reads a comma-separated list of whole numbers, or gives nothing when one item is not such a
// number: "10,20,300,400" gives four values, "1.5" and "-1" are refused. An empty text gives an
// empty list, which the length checks in `parse` then turn down for the options that need a fixed
// number of values.
std::optional<std::vector<std::uint32_t>> counts(const std::string& text) {
  std::vector<std::uint32_t> out;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    auto value = parse_finite(item);
    // The range is checked before the cast below, since converting a double outside the range of a
    // 32-bit unsigned integer is undefined. 4294967295 is the largest value that fits.
    if (!value || *value < 0 || *value > 4294967295.0 || std::floor(*value) != *value) {
      return std::nullopt;
    }
    out.push_back(static_cast<std::uint32_t>(*value));
  }
  return out;
}

// Walks the arguments once: flags first, then the single FILE, then options that take a value. A
// later option replaces an earlier one of the same name, except `--hidden`, which adds up. Whether
// the page exists is left to `open_pdf`, which knows the page count.
std::expected<Options, cli::CliError> parse(std::span<const std::string> args) {
  Options o;
  bool have_file = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--total-ink") {
      o.request.total_ink_view = true;
      continue;
    }
    if (a == "--coverage") {
      o.coverage = true;
      continue;
    }
    if (!a.starts_with("--")) {
      if (have_file) return std::unexpected(invalid_option("only one FILE is taken: " + a));
      o.file = a;
      have_file = true;
      continue;
    }
    if (i + 1 >= args.size()) return std::unexpected(invalid_option(a + " needs a value"));
    // Stepping past the value keeps it from being read as FILE in the next round. It is taken as
    // it stands, even when it starts with "--".
    const std::string& v = args[++i];
    // Tried for whichever option this is. `--dpi 72.5` or a file name gives no list, which does no
    // harm because those two options are handled before the test for a missing list.
    auto list = counts(v);
    if (a == "--dpi") {
      // Any number reaches the renderer, which refuses what it cannot use.
      char* end = nullptr;
      o.dpi = std::strtod(v.c_str(), &end);
      // strtod stops at the first character it cannot use, so "72x" leaves `end` on the "x". The
      // empty text needs a test of its own, because there `end` already points at the terminator.
      if (v.empty() || *end != '\0') return std::unexpected(invalid_option("--dpi needs a number"));
    } else if (a == "--out") {
      o.out = v;
    } else if (!list) {
      // From here on the list exists, so the branches below may read it; each checks the length
      // before it takes an element.
      return std::unexpected(invalid_option(a + " takes whole numbers: " + v));
    } else if (a == "--page" && list->size() == 1 && (*list)[0] >= 1) {
      o.page = (*list)[0];
    } else if (a == "--thumbnail" && list->size() == 1 && (*list)[0] >= 1) {
      o.thumbnail_width = (*list)[0];
    } else if (a == "--ink" && list->size() == 1) {
      o.request.ink = (*list)[0];
    } else if (a == "--region" && list->size() == 4) {
      o.request.region = PixelRegion{(*list)[0], (*list)[1], (*list)[2], (*list)[3]};
    } else if (a == "--sample" && list->size() == 2) {
      o.sample = std::pair((*list)[0], (*list)[1]);
    } else if (a == "--hidden") {
      // Ink k becomes bit k of a 64-bit mask, so "0,3" gives 1 + 8 = 9. The limit comes before the
      // shift, because shifting by 64 or more is undefined.
      for (std::uint32_t k : *list) {
        if (k >= 64) return std::unexpected(invalid_option("--hidden takes inks 0 to 63"));
        o.request.hidden_inks |= std::uint64_t{1} << k;
      }
    } else {
      return std::unexpected(invalid_option("unknown option or bad value: " + a + " " + v,
                                            "run `tunsel-dev view-image --help`"));
    }
  }
  if (!have_file) return std::unexpected(invalid_option("FILE is required"));
  // Copied after the loop, so the order of the options does not matter. The page is at least 1
  // here, by its default and by the check on `--page`, so the subtraction cannot wrap around.
  o.request.page = o.page - 1;
  o.request.dpi = o.dpi;
  return o;
}

// Reads the whole file into memory and opens it from there, giving each failure its own error
// code: a file that cannot be opened, bytes that are no usable PDF, or a page past the end.
std::expected<SourceDocument, cli::CliError> open_pdf(const Options& o) {
  std::ifstream in(o.file, std::ios::binary);
  if (!in) return std::unexpected(cli_error("file-not-found", "file not found: " + o.file));
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
  auto document = open_document(std::move(bytes));
  if (!document) return std::unexpected(cli_error("invalid-pdf", document.error().message()));
  // Pages count from 1 here, so in a file of three pages 3 passes and 4 is refused.
  if (o.page > document->page_count()) {
    return std::unexpected(cli_error(
        "page-range", "page " + std::to_string(o.page) + " does not exist; the file has " +
                          std::to_string(document->page_count()) + " pages"));
  }
  return std::move(*document);
}

// Describes a rendered image without its pixels; those leave the program only through `--out`.
platform::json::Json image_json(const app::ViewImage& image) {
  platform::json::Json out = platform::json::Json::object();
  out["width"] = image.width;
  out["height"] = image.height;
  out["dpi"] = image.dpi;
  out["record_ms"] = image.record_ms;
  out["render_ms"] = image.render_ms;
  platform::json::Json inks = platform::json::Json::array();
  for (const app::ViewInk& ink : image.inks) {
    platform::json::Json entry = platform::json::Json::object();
    entry["name"] = ink.name;
    platform::json::Json cmyk = platform::json::Json::array();
    for (float c : ink.cmyk) cmyk.push_back(platform::json::single_for_file(c));
    entry["cmyk"] = std::move(cmyk);
    entry["spot"] = ink.spot;
    inks.push_back(std::move(entry));
  }
  out["inks"] = std::move(inks);
  platform::json::Json warnings = platform::json::Json::array();
  for (const auto& [code, message] : image.warnings) {
    warnings.push_back(platform::json::Json::object({{"code", code}, {"message", message}}));
  }
  out["warnings"] = std::move(warnings);
  return out;
}

// Answers in one of two ways: `--sample` and `--coverage` work on the recorded page and return
// early, otherwise an image is rendered and perhaps written. Each step returns its own error
// record at the first failure.
int run(std::span<const std::string> args) {
  auto options = parse(args);
  if (!options) return fail_with(options.error());
  // Done before anything is read or rendered, because writing the PNG over the input would destroy
  // the PDF. Without `--out` there is no path to compare.
  if (!options->out.empty() &&
      platform::os::paths_refer_to_same_file(options->file, options->out)) {
    return fail_with(cli_error("same-file", "the output names the input: " + options->out));
  }
  auto document = open_pdf(*options);
  if (!document) return fail_with(document.error());

  // No image is rendered here, so `--out` writes nothing. With both options given, `--sample`
  // wins.
  if (options->sample || options->coverage) {
    auto recording = app::record_page_timed(*document, options->request.page, nullptr);
    if (!recording) return fail_with(cli_error("page-range", recording.error()));
    platform::json::Json out = platform::json::Json::object();
    if (options->sample) {
      auto inks =
          app::sample_inks_at_point(*recording->page, options->dpi, options->sample->first,
                                    options->sample->second, options->request.simulate_overprint);
      // A point without inks prints null and still counts as success.
      out["inks"] = inks ? platform::json::Json(*inks) : platform::json::Json(nullptr);
    } else {
      out["coverage"] = app::page_coverage(*recording->page, options->request.simulate_overprint);
    }
    return print_json(out);
  }

  // The thumbnail is asked for by page and width alone, so a region, a chosen ink or hidden inks
  // change only the other kind of image.
  auto image = options->thumbnail_width
                   ? app::render_thumbnail(*document, options->request.page,
                                           *options->thumbnail_width, nullptr, nullptr)
                   : app::render_view_image(*document, options->request, nullptr, nullptr);
  if (!image) return fail_with(cli_error("render-failed", image.error()));
  if (!options->out.empty()) {
    // Four samples a pixel, for RGBA. Encoding comes before the file is touched, so a failure here
    // leaves an older output as it was.
    auto png = cli::encode_png(image->pixels, image->width, image->height, 4);
    if (!png) return fail_with(cli_error("write-failed", "cannot encode the PNG: " + png.error()));
    auto written = platform::os::write_file_atomically(options->out, *png);
    if (!written) return fail_with(cli_error("write-failed", written.error().message));
  }
  // Printed last, so a report on standard output means that a requested PNG has been written.
  return print_json(image_json(*image));
}

const CommandRegistration registration{Command{
    "view-image", "the desktop viewer's image, ink readout or coverage of a page",
    "usage: tunsel-dev view-image FILE [--page N] [--dpi D | --thumbnail W]\n"
    "                             [--region X,Y,W,H] [--ink K] [--total-ink] [--hidden K,…]\n"
    "                             [--out F.png]\n"
    "       tunsel-dev view-image FILE [--page N] [--dpi D] --sample X,Y\n"
    "       tunsel-dev view-image FILE [--page N] --coverage\n\n"
    "The first form renders the page as the viewer does (a whole page lowered to about four\n"
    "million pixels and 16383 pixels a side; a region at exactly D) and prints {width,\n"
    "height, dpi, record_ms, render_ms, inks, warnings}; --out writes the RGBA image as PNG.\n"
    "--sample prints {\"inks\": [8-bit amounts] or null} of one device pixel at D dpi;\n"
    "--coverage prints {\"coverage\": [mean of each ink, 0..1]} counted at 36 dpi.\n"
    "Errors: invalid-option, file-not-found, invalid-pdf, page-range, same-file,\n"
    "render-failed, write-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
