// `tunsel-dev fill-band KNOWN --width W --rows D --channels C --band A --out BAND
// [--method fill|mirror] [--no-gate] [--spot NAME=c,m,y,k]... [--cmyk-profile ICC]
// [--threads N] [--features-out FILE]`: fills the band beyond one edge of a raw image of ink
// samples with the bleed's fill engine, or mirrors it.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "command.h"
#include "output.h"
#include "platform/os/atomic_file.h"
#include "tunsel-fill/fill_band.h"
#include "tunsel-fill/fill_features.h"
#include "tunsel-fill/limits.h"
#include "tunsel-fill/mirror_band.h"
#include "tunsel/colorant.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::dev {
namespace {

// Extends a raw image of ink samples beyond one edge and writes the new rows to a file. parse
// checks the arguments and gives Options, read_known loads the samples they describe, and run
// builds the colour transform, computes features when needed, calls the fill or mirror function
// and prints a JSON summary. read_known and run dereference the optional sizes without testing
// them, so they rely on a successful parse. Spot order matters throughout: it must follow the
// order of the channels after the fourth.
struct Options {
  std::string known;
  // Optional so that a missing option differs from a zero: --band 0 passes parse, while leaving
  // --band out is refused.
  std::optional<std::uint64_t> width, rows, channels, band;
  std::string out;
  std::string method = "fill";
  bool gate = true;
  std::vector<Colorant> spots;
  std::string cmyk_profile;
  std::optional<std::uint64_t> threads;
  std::string features_out;
};

// Accepts the text when from_chars has used all of it, so `12x`, a sign, a leading space, an empty
// text and a number above 64 bits all give nullopt.
std::optional<std::uint64_t> parse_count(const std::string& text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// NAME=c,m,y,k with each amount from 0 to 1.
std::optional<Colorant> parse_spot(const std::string& text) {
  // The last `=` is the separator, since the amounts contain none: `A=B=0,1,0,0` gives the name
  // `A=B`.
  const std::size_t eq = text.rfind('=');
  if (eq == std::string::npos || eq == 0) return std::nullopt;
  Colorant spot{text.substr(0, eq), {}, true};
  const char* p = text.data() + eq + 1;
  const char* end = text.data() + text.size();
  for (std::size_t k = 0; k < 4; ++k) {
    float v = 0;
    auto [next, ec] = std::from_chars(p, end, v);
    // from_chars also reads `nan` and `inf`, and a NaN would pass both range comparisons, so
    // finiteness is tested on its own.
    if (ec != std::errc() || !std::isfinite(v) || v < 0 || v > 1) return std::nullopt;
    spot.cmyk[k] = v;
    p = next;
    if (k < 3) {
      if (p == end || *p != ',') return std::nullopt;
      ++p;
    }
  }
  // A comma is stepped over after the first three amounts alone, so a fifth amount or trailing
  // text is still left over here and refused.
  if (p != end) return std::nullopt;
  return spot;
}

// Handles one word per turn and then checks the options against each other. Both lambdas work on
// the current word: value moves i on to the next one, and count stores it as a number.
std::expected<Options, cli::CliError> parse(std::span<const std::string> args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::expected<std::string, cli::CliError> {
      if (i + 1 >= args.size()) return std::unexpected(invalid_option(a + " needs a value"));
      // a stays bound to the option's own word while i moves, so later messages still name the
      // option.
      return args[++i];
    };
    auto count = [&](std::optional<std::uint64_t>& field) -> std::expected<void, cli::CliError> {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      field = parse_count(*v);
      if (!field) return std::unexpected(invalid_option(a + " takes a whole number: " + *v));
      return {};
    };
    // Starts as success; branches that do not call count leave it so and pass the check at the end
    // of the turn.
    std::expected<void, cli::CliError> step;
    if (a == "--width") {
      step = count(o.width);
    } else if (a == "--rows") {
      step = count(o.rows);
    } else if (a == "--channels") {
      step = count(o.channels);
    } else if (a == "--band") {
      step = count(o.band);
    } else if (a == "--threads") {
      step = count(o.threads);
    } else if (a == "--out" || a == "--method" || a == "--cmyk-profile" || a == "--features-out" ||
               a == "--spot") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (a == "--out") o.out = *v;
      if (a == "--method") o.method = *v;
      if (a == "--cmyk-profile") o.cmyk_profile = *v;
      if (a == "--features-out") o.features_out = *v;
      if (a == "--spot") {
        auto spot = parse_spot(*v);
        if (!spot) return std::unexpected(invalid_option("--spot takes NAME=c,m,y,k: " + *v));
        o.spots.push_back(std::move(*spot));
      }
    } else if (a == "--no-gate") {
      o.gate = false;
    } else if (a.starts_with("--")) {
      return std::unexpected(
          invalid_option("unknown option: " + a, "run `tunsel-dev fill-band --help`"));
    } else if (o.known.empty()) {
      o.known = a;
    } else {
      return std::unexpected(invalid_option("one KNOWN file only: " + a));
    }
    if (!step) return std::unexpected(step.error());
  }
  if (o.known.empty()) return std::unexpected(invalid_option("KNOWN is required"));
  if (!o.width || !o.rows || !o.channels || !o.band || o.out.empty()) {
    return std::unexpected(
        invalid_option("--width, --rows, --channels, --band and --out are required"));
  }
  if (o.method != "fill" && o.method != "mirror") {
    return std::unexpected(invalid_option("--method is fill or mirror: " + o.method));
  }
  // Must come before the subtraction below, which is unsigned and would wrap for fewer than four
  // channels. With --channels 6, two --spot options are needed.
  if (*o.channels < 4) return std::unexpected(invalid_option("--channels must be at least 4"));
  if (o.spots.size() != *o.channels - 4) {
    return std::unexpected(
        invalid_option("one --spot is needed for each channel after the fourth"));
  }
  if (*o.rows == 0) return std::unexpected(invalid_option("--rows must be at least 1"));
  if (o.threads && *o.threads == 0)
    return std::unexpected(invalid_option("--threads must be at least 1"));
  // The bleed's budget for one edge image, known rows and band together; it also keeps every
  // size below within 32 bits.
  const unsigned __int128 image =
      static_cast<unsigned __int128>(*o.width) * (*o.rows + *o.band) * *o.channels;
  if (image > fill::limits::kMaxFillImageBytes) {
    return std::unexpected(invalid_option("width × (rows + band) × channels is over " +
                                          std::to_string(fill::limits::kMaxFillImageBytes)));
  }
  return o;
}

// Compares the file's size with the sizes given before allocating or reading, so a mismatch is
// reported rather than read as shifted samples. For width 100, 20 rows and 4 channels the file
// must hold exactly 8000 bytes.
std::expected<std::vector<std::uint8_t>, cli::CliError> read_known(const Options& o) {
  std::error_code error;
  const auto size = std::filesystem::file_size(o.known, error);
  if (error) return std::unexpected(cli_error("file-not-found", "cannot read " + o.known));
  const std::uint64_t expected = *o.width * *o.rows * *o.channels;
  if (size != expected) {
    return std::unexpected(
        invalid_option(o.known + " holds " + std::to_string(size) +
                       " bytes, not width × rows × channels = " + std::to_string(expected)));
  }
  std::ifstream in(o.known, std::ios::binary);
  std::vector<std::uint8_t> bytes(expected);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(expected));
  // A read that ends short sets the stream's fail state, so a file that shrank after the size
  // check is caught here.
  if (!in) return std::unexpected(cli_error("read-failed", "cannot read " + o.known));
  return bytes;
}

std::expected<void, cli::CliError> write_bytes(const std::string& path,
                                               const std::vector<std::uint8_t>& bytes) {
  auto written = platform::os::write_file_atomically(
      path, std::as_bytes(std::span<const std::uint8_t>(bytes)));
  if (!written) return std::unexpected(cli_error("write-failed", written.error().message));
  return {};
}

int run(std::span<const std::string> args) {
  auto options = parse(args);
  if (!options) return fail_with(options.error());
  const Options& o = *options;
  // The limit lasts as long as this object, so it is declared outside the if and stays in force
  // for the rest of run.
  std::optional<tbb::global_control> threads;
  if (o.threads) {
    threads.emplace(tbb::global_control::max_allowed_parallelism,
                    static_cast<std::size_t>(*o.threads));
  }

  SharedIccProfile profile;
  if (!o.cmyk_profile.empty()) {
    auto loaded = IccProfile::from_file(o.cmyk_profile);
    if (!loaded) {
      return fail_with(
          cli_error("invalid-profile", "Cannot use the CMYK profile: " + loaded.error()));
    }
    profile = *loaded;
  }
  std::vector<Colorant> colorants = ColorantTable().colorants();
  // The table's own colorants come first and the spots follow in command-line order, matching the
  // sample order within a pixel.
  colorants.insert(colorants.end(), o.spots.begin(), o.spots.end());
  auto transform = fill::prepare_feature_transform(colorants, profile);
  if (!transform) return fail_with(cli_error(transform.error().code, transform.error().message));

  auto known = read_known(o);
  if (!known) return fail_with(known.error());
  const auto width = static_cast<std::uint32_t>(*o.width);
  const auto rows = static_cast<std::uint32_t>(*o.rows);
  const auto band_rows = static_cast<std::uint32_t>(*o.band);
  const fill::PixelView ink{*known, *o.channels, width, rows};

  std::vector<std::uint8_t> features;
  // Mirroring needs no features, so they are computed for it just when --features-out asks for
  // them.
  if (o.method == "fill" || !o.features_out.empty()) {
    auto made = fill::compute_fill_features(*transform, width, rows, *known);
    if (!made) return fail_with(cli_error(made.error().code, made.error().message));
    features = std::move(*made);
  }
  fill::FillOptions fill_options = fill::kBleedFillOptions;
  fill_options.mirror_gate = o.gate ? 1 : 0;
  std::vector<std::uint8_t> band;
  if (o.method == "fill") {
    // Features have three values per pixel on the same width and rows as the ink.
    band = fill::fill_band(ink, fill::PixelView{features, 3, width, rows}, band_rows, fill_options);
  } else {
    band = fill::mirror_band(ink, band_rows);
  }

  // Written before the band, so a failure to write BAND can leave the features file behind.
  if (!o.features_out.empty()) {
    if (auto w = write_bytes(o.features_out, features); !w) return fail_with(w.error());
  }
  if (auto w = write_bytes(o.out, band); !w) return fail_with(w.error());

  platform::json::Json out = platform::json::Json::object();
  out["width"] = width;
  out["known_rows"] = rows;
  out["band_rows"] = band_rows;
  out["channels"] = *o.channels;
  out["method"] = o.method;
  // Reports the gate as it applied: the && binds before the ?:, so mirroring gives 0 even without
  // --no-gate.
  out["mirror_gate"] = o.method == "fill" && o.gate ? 1 : 0;
  out["bytes"] = band.size();
  return print_json(out);
}

const CommandRegistration registration{Command{
    "fill-band", "fill or mirror the band beyond one edge of a raw ink image",
    "usage: tunsel-dev fill-band KNOWN --width W --rows D --channels C --band A --out BAND\n"
    "         [--method fill|mirror] [--no-gate] [--spot NAME=c,m,y,k]... [--cmyk-profile ICC]\n"
    "         [--threads N] [--features-out FILE]\n\n"
    "KNOWN holds W × D × C raw interleaved ink samples, row 0 at the edge; channels 0-3 are\n"
    "Cyan, Magenta, Yellow, Black and each further channel needs a --spot with its CMYK\n"
    "equivalent. fill runs the bleed's fill engine (--no-gate: without the mirror gate),\n"
    "mirror reflects the known rows. BAND gets A rows of W × C bytes, outermost first;\n"
    "--features-out writes KNOWN's Lab features (W × D × 3). --threads caps the pool.\n"
    "Prints {\"width\", \"known_rows\", \"band_rows\", \"channels\", \"method\", \"mirror_gate\",\n"
    "\"bytes\"}. Errors: invalid-option, invalid-profile, file-not-found, read-failed,\n"
    "write-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
