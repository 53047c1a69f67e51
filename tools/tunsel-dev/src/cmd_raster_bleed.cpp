// `tunsel-dev raster-bleed IN.pgm|IN.ppm --left L --right R --top T --bottom B [--mirror]
// --out OUT`: grows a binary PGM (gray) or PPM (RGB) raster by content-aware or mirrored bleed
// and writes it in the same format; prints {"width", "height"} of the result.
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command.h"
#include "output.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"
#include "tunsel-pdf/impose/content_aware_bleed.h"

namespace tunsel::dev {
namespace {

using pdf::impose::RasterColor;
using pdf::impose::RasterMargins;

// Grows a gray or RGB raster in one pass: run reads the arguments, loads the whole input into
// memory and lets parse_netpbm turn it into a Raster. The samples and margins then go to one of
// two bleed functions, and the returned samples are put behind a freshly built header. A failing
// stage returns at once, so the output path is not written until the last step. Sizes stay 64-bit
// from the header to the report.
struct Raster {
  RasterColor color = RasterColor::Gray;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::uint8_t> samples;  // as read: a short file gives fewer bytes
};

// from_chars takes neither a sign nor leading blanks and stops at the first non-digit, so the end
// check is what refuses "12px". "-3", an empty text and a number beyond 64 bits give nullopt too.
std::optional<std::uint64_t> parse_count(const std::string& text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Binary P5 or P6 with a maximum of 255: the header's numbers, one whitespace byte, samples.
std::expected<Raster, std::string> parse_netpbm(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) {
    return std::unexpected(std::string("not a binary PGM (P5) or PPM (P6) file"));
  }
  Raster out;
  out.color = bytes[1] == '6' ? RasterColor::Rgb : RasterColor::Gray;
  std::size_t pos = 2;
  std::uint64_t numbers[3] = {};
  for (std::uint64_t& n : numbers) {
    while (pos < bytes.size()) {
      // A comment is skipped up to its newline but not past it; the next turn of the loop takes
      // that newline as whitespace. Comments and blanks may therefore alternate freely before a
      // number.
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(bytes[pos])) {
        ++pos;
      } else {
        break;
      }
    }
    const std::size_t start = pos;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') ++pos;
    // No digit at this point means a missing number or a stray character. The limit of ten digits
    // keeps the value at or below 9999999999, which fits 64 bits, so the conversion below cannot
    // overflow and its result needs no check.
    if (start == pos || pos - start > 10) return std::unexpected(std::string("bad header"));
    std::from_chars(reinterpret_cast<const char*>(bytes.data() + start),
                    reinterpret_cast<const char*>(bytes.data() + pos), n);
  }
  if (numbers[2] != 255) return std::unexpected(std::string("only 8-bit samples (maximum 255)"));
  // Exactly one whitespace byte separates the maximum from the samples. Skipping more would eat
  // data, since a first sample of 10 or 32 looks like whitespace. In "P5\n2 3\n255\n" pos stands
  // at 10 here and the samples start at 11.
  if (pos >= bytes.size() || !std::isspace(bytes[pos])) {
    return std::unexpected(std::string("bad header"));
  }
  ++pos;
  out.width = numbers[0];
  out.height = numbers[1];
  // The length is not compared with width and height here, so surplus bytes at the end are kept as
  // well. A file that ends right after the header gives an empty vector.
  out.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
  return out;
}

int run(std::span<const std::string> args) {
  std::string in, out_path;
  RasterMargins margins;
  bool mirror = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--mirror") {
      mirror = true;
    } else if (a == "--left" || a == "--right" || a == "--top" || a == "--bottom" || a == "--out") {
      if (i + 1 >= args.size()) return fail_with(invalid_option(a + " needs a value"));
      // The next argument is taken as the value whatever it looks like, and advancing i keeps the
      // loop from reading it a second time. When an option is repeated, the later value replaces
      // the earlier one.
      const std::string& value = args[++i];
      if (a == "--out") {
        out_path = value;
        continue;
      }
      auto n = parse_count(value);
      if (!n) return fail_with(invalid_option(a + " takes a pixel count"));
      (a == "--left"    ? margins.left
       : a == "--right" ? margins.right
       : a == "--top"   ? margins.top
                        : margins.bottom) = *n;
    } else if (a.starts_with("--")) {
      return fail_with(invalid_option("unknown option " + a));
    } else if (in.empty()) {
      in = a;
    } else {
      return fail_with(invalid_option("raster-bleed takes one IN"));
    }
  }
  if (in.empty() || out_path.empty()) {
    return fail_with(invalid_option("raster-bleed needs IN and --out OUT"));
  }
  // This comes before the input is opened, so a refused pair of paths costs no reading and the
  // result cannot replace its own source.
  if (platform::os::paths_refer_to_same_file(in, out_path)) {
    return fail_with(
        cli_error("same-file", "The output must be a new file, different from the input."));
  }
  std::ifstream file(in, std::ios::binary);
  if (!file) return fail_with(cli_error("file-not-found", "cannot read " + in));
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  auto raster = parse_netpbm(bytes);
  if (!raster) return fail_with(invalid_option(in + ": " + raster.error()));
  auto grown = mirror ? pdf::impose::mirror_extend_raster(raster->samples, raster->width,
                                                          raster->height, raster->color, margins)
                      : pdf::impose::build_content_aware_bleed(
                            raster->samples, raster->width, raster->height, raster->color, margins);
  if (!grown) return fail_with(invalid_option(grown.error()));
  // The header must describe the grown samples, so the size is built from the same margins the
  // bleed received: 100 by 50 with 3 on each side becomes 106 by 56.
  const std::uint64_t width = raster->width + margins.left + margins.right;
  const std::uint64_t height = raster->height + margins.top + margins.bottom;
  std::string text =
      fmt::format("P{}\n{} {}\n255\n", raster->color == RasterColor::Rgb ? 6 : 5, width, height);
  text.append(grown->begin(), grown->end());
  // Header and samples share one buffer, so the file is handed over complete in a single call.
  auto written = platform::os::write_file_atomically(
      out_path, std::as_bytes(std::span(text.data(), text.size())));
  if (!written) return fail_with(cli_error("write-failed", written.error().message));
  platform::json::Json report = platform::json::Json::object();
  report["width"] = width;
  report["height"] = height;
  return print_json(report);
}

const CommandRegistration registration{Command{
    "raster-bleed", "grow a PGM or PPM raster by content-aware or mirrored bleed",
    "usage: tunsel-dev raster-bleed IN.pgm|IN.ppm --left L --right R --top T --bottom B\n"
    "                               [--mirror] --out OUT\n\n"
    "Grows the binary gray (P5) or RGB (P6) raster by the pixel counts, content-aware or, with\n"
    "--mirror, by reflection, and writes it to OUT in the same format. The samples reach the\n"
    "bleed as read, so a short file is refused by its length. Prints {width, height}.\n"
    "Errors: invalid-option (also the bleed's own refusals), same-file, file-not-found,\n"
    "write-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
