// `tunsel-dev ink-sample FILE --page N --dpi D (--pixel X,Y | --strip X,Y,W,H --out FILE)
// [--cmyk-profile FILE]`: the inks of every colorant under one pixel, or an edge strip of the
// page as pixel-interleaved ink samples.
#include <atomic>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"
#include "tunsel/edge_strip_sink.h"
#include "tunsel/ink_sample_sink.h"
#include "tunsel/page_render_input.h"

namespace tunsel::dev {
namespace {

// "A,B,..." as exactly `count` unsigned 32-bit numbers.
std::optional<std::vector<std::uint32_t>> parse_numbers(const std::string& text,
                                                        std::size_t count) {
  // Reads a number, then expects the end or a comma. "10,20" gives 10 and 20; "10," fails because
  // no digits follow the comma. Signs, blanks and values over 32 bits fail as well. The count is
  // compared at the end, so "10,20,30" is refused where two are wanted.
  std::vector<std::uint32_t> out;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (true) {
    std::uint32_t v = 0;
    auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || next == p) return std::nullopt;
    out.push_back(v);
    if (next == end) break;
    if (*next != ',') return std::nullopt;
    p = next + 1;
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

// Echoes the pixel asked for. Missing inks, meaning a pixel off the page, become null, which
// differs from the empty list of a page without colorants.
platform::json::Json pixel_report(const RecordedPage& page, std::uint32_t x, std::uint32_t y,
                                  const std::optional<std::vector<std::uint8_t>>& inks) {
  platform::json::Json out = platform::json::Json::object();
  out["x"] = x;
  out["y"] = y;
  if (!inks) {
    out["inks"] = nullptr;
    return out;
  }
  platform::json::Json list = platform::json::Json::array();
  // Sample k belongs to colorant k. Both sizes bound the loop, so neither list is read past its
  // end if they differ in length.
  for (std::size_t k = 0; k < inks->size() && k < page.colorants.size(); ++k) {
    platform::json::Json entry = platform::json::Json::object();
    entry["name"] = page.colorants[k].name;
    entry["value"] = (*inks)[k];
    list.push_back(std::move(entry));
  }
  out["inks"] = std::move(list);
  return out;
}

// Cuts the rectangle to the page, renders into a buffer of exactly that size, writes the file and
// reports the cut rectangle. The buffer reaches the disk only after rendering has succeeded.
int run_strip(const PageCommandArgs& args, const RecordedPage& page, const PixelRegion& asked,
              const std::string& out_path) {
  const PixelSize size = page_pixel_size(page.width_pt, page.height_pt, args.dpi);
  // The page size in pixels depends on the dpi, so the same rectangle can be cut differently at
  // another resolution.
  const PixelRegion strip = clamp_region_to_size(asked, size);
  const std::uint64_t channels = page.colorants.size();
  // One byte per ink and pixel: 4 inks over 100 by 50 pixels take 20000 bytes. channels is 64 bits
  // wide and comes first, so the whole product is computed in 64 bits.
  std::vector<std::uint8_t> buffer(channels * strip.width * strip.height, 0);
  std::atomic<bool> pattern_limit{false};
  RenderOptions options;
  options.dpi = args.dpi;
  const RenderInput input = page_render_input(page, options, pattern_limit, asked);
  // The sink fills buffer during the render, so the vector must not be resized or moved before the
  // render is done.
  EdgeStripSink sink(channels, buffer);
  if (auto done = render_bands_bleed(input, sink); !done) {
    return fail_with(cli_error("render-failed", std::get<RenderError>(done.error()).message));
  }
  // Atomic writing keeps a half-written strip from appearing under out_path.
  auto written = platform::os::write_file_atomically(out_path, std::as_bytes(std::span(buffer)));
  if (!written) return fail_with(cli_error("write-failed", written.error().message));
  // The reader needs these numbers, as the file holds bare samples. Ink k at column c and row r is
  // at (r * width + c) * channels + k: with width 100 and 4 channels, row 2, column 3, ink 1 is
  // byte 813.
  platform::json::Json out = platform::json::Json::object();
  out["x"] = strip.x;
  out["y"] = strip.y;
  out["width"] = strip.width;
  out["height"] = strip.height;
  out["channels"] = channels;
  out["out"] = out_path;
  return print_json(out);
}

// Option errors are reported before the profile or the page is loaded, so a wrong call does not
// cost the recording of a page.
int run(std::span<const std::string> argv) {
  std::optional<std::vector<std::uint32_t>> pixel;
  std::optional<std::vector<std::uint32_t>> strip;
  std::string out_path;
  auto args = parse_page_command(
      argv,
      [&](const std::string& option,
          const std::string* next) -> std::expected<bool, cli::CliError> {
        if (option == "--pixel" || option == "--strip") {
          const bool is_pixel = option == "--pixel";
          // next is null when the option is the last argument; that gives the same error as
          // malformed numbers.
          auto numbers = next ? parse_numbers(*next, is_pixel ? 2 : 4) : std::nullopt;
          if (!numbers) {
            return std::unexpected(
                invalid_option(is_pixel ? "--pixel needs X,Y" : "--strip needs X,Y,W,H"));
          }
          (is_pixel ? pixel : strip) = std::move(numbers);
          return true;
        }
        if (option == "--out") {
          if (next == nullptr) return std::unexpected(invalid_option("--out needs a file"));
          out_path = *next;
          return true;
        }
        return std::unexpected(
            invalid_option("unknown option: " + option, "run `tunsel-dev ink-sample --help`"));
      });
  if (!args) return fail_with(args.error());
  // Equal states mean both or neither were given, so one test covers both mistakes. After it
  // exactly one is set, which the dereferences below depend on.
  if (pixel.has_value() == strip.has_value()) {
    return fail_with(invalid_option("give either --pixel X,Y or --strip X,Y,W,H"));
  }
  if (strip && out_path.empty()) return fail_with(invalid_option("--strip needs --out FILE"));
  // Has to come before rendering and writing, because the strip would otherwise replace the input
  // PDF.
  if (strip && platform::os::paths_refer_to_same_file(out_path, args->file)) {
    return fail_with(cli_error("same-file", "the output names the input: " + args->file));
  }
  // The page is recorded with this profile, so it is loaded first.
  auto profile = load_profile_option(args->cmyk_profile);
  if (!profile) return fail_with(profile.error());
  auto page = load_recorded_page(args->file, args->page, *profile);
  if (!page) return fail_with(page.error());

  if (strip) {
    // The four indices are valid because parse_numbers was asked for exactly four values.
    return run_strip(*args, *page, PixelRegion{(*strip)[0], (*strip)[1], (*strip)[2], (*strip)[3]},
                     out_path);
  }
  // A strip has already returned above, so pixel is set here and holds two values.
  const std::uint32_t x = (*pixel)[0];
  const std::uint32_t y = (*pixel)[1];
  // A pixel off the page is not a failure: it yields no inks, and the report is still printed with
  // null.
  return print_json(pixel_report(*page, x, y, sample_page_inks(*page, args->dpi, true, x, y)));
}

const CommandRegistration registration{Command{
    "ink-sample", "print the inks under one pixel, or write an edge strip of ink samples",
    "usage: tunsel-dev ink-sample FILE --page N --dpi D --pixel X,Y [--cmyk-profile FILE]\n"
    "       tunsel-dev ink-sample FILE --page N --dpi D --strip X,Y,W,H --out FILE\n\n"
    "--pixel renders the one pixel (tile 16, anti-aliased, overprint simulated) and prints\n"
    "{x, y, inks: [{name, value 0-255}, ...]} in plane order; inks is null for a pixel off the\n"
    "page at that resolution. --strip renders the rectangle cut to the page and writes its\n"
    "samples, rows from the top, one byte per ink per pixel in plane order, to FILE; it\n"
    "prints the cut rectangle (x, y, width, height) and the channels.\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, page-range, invalid-option,\n"
    "same-file, render-failed, write-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
