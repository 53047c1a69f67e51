// `tunsel-dev ink --space SPACE [--cmyk-profile FILE.icc] [--spot NAME]... V...`: converts one
// colour to ink amounts on a fresh page's colorant table and prints them with the warnings.
#include <charconv>
#include <cmath>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "output.h"
#include "platform/json/writer.h"
#include "tunsel/colorant.h"
#include "tunsel/ink/color_converter.h"
#include "tunsel/ink/ink_context.h"
#include "tunsel/record_warning.h"

namespace tunsel::dev {
namespace {

// The parsed command line. An empty cmyk_profile means that none was given; spots and values keep
// their command-line order, which pairs the first value with the first spot name, and so on.
struct Options {
  std::string space;
  std::string cmyk_profile;
  std::vector<std::string> spots;
  std::vector<float> values;
};

// Accepts a text only if all of it is one finite number. from_chars knows no leading '+', so it is
// stepped over: "+0.5" gives 0.5. "0.5x" leaves a rest and is refused; "inf" and "nan" do parse,
// and isfinite drops them.
std::optional<float> parse_number(const std::string& text) {
  float v = 0;
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Options and colour components may be mixed. A repeated --spot adds a name, while a repeated
// --space or --cmyk-profile replaces the earlier value.
std::expected<Options, cli::CliError> parse(std::span<const std::string> args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves the loop index onto the value it returns. The reference a still names the option
    // afterwards, since it is bound to the element and not to the index.
    auto value = [&](const char* name) -> std::expected<std::string, cli::CliError> {
      if (i + 1 >= args.size())
        return std::unexpected(invalid_option(std::string(name) + " needs a value"));
      return args[++i];
    };
    if (a == "--space") {
      auto v = value("--space");
      if (!v) return std::unexpected(v.error());
      o.space = *v;
    } else if (a == "--cmyk-profile") {
      auto v = value("--cmyk-profile");
      if (!v) return std::unexpected(v.error());
      o.cmyk_profile = *v;
    } else if (a == "--spot") {
      auto v = value("--spot");
      if (!v) return std::unexpected(v.error());
      o.spots.push_back(*v);
    } else if (a.starts_with("--")) {
      // Two dashes are needed to count as an option, so a negative component such as -20 for Lab
      // reaches parse_number below.
      return std::unexpected(invalid_option("unknown option: " + a, "run `tunsel-dev ink --help`"));
    } else if (auto n = parse_number(a)) {
      o.values.push_back(*n);
    } else {
      return std::unexpected(invalid_option("not a number: " + a));
    }
  }
  if (o.space.empty()) return std::unexpected(invalid_option("--space is required"));
  return o;
}

// The numbers are the component positions of DeviceCMYK, which linear_cmyk_tint compares with the
// channel it is building. Names match exactly, so "cyan" is not a process name here.
std::optional<ColorantIndex> process_channel(const std::string& name) {
  if (name == "Cyan") return 0;
  if (name == "Magenta") return 1;
  if (name == "Yellow") return 2;
  if (name == "Black") return 3;
  return std::nullopt;
}

// Linear tint into DeviceCMYK: a process name adds its tint to its own channel, any other
// name to Black; sums are clipped to 1 by the range. Written as a calculator program over the
// n tints on the stack.
SharedFunction linear_cmyk_tint(const std::vector<std::string>& names) {
  // For Cyan and Gold the program is "{ 0 2 index add 0 0 0 4 index add 6 4 roll pop pop }".
  // Cyan's tint lies 2 below the first accumulator; Gold goes to Black, where its tint lies 4
  // below, under the new 0 and the three finished channels.
  std::size_t n = names.size();
  std::string program = "{";
  for (std::size_t k = 0; k < 4; ++k) {
    program += " 0";
    for (std::size_t j = 0; j < n; ++j) {
      // A name that is no process ink falls to channel 3, Black, so several such names add up
      // there.
      ColorantIndex channel = process_channel(names[j]).value_or(3);
      if (channel != k) continue;
      // Depth of t_j below the accumulator: the later tints and the k channels made so far.
      program += " " + std::to_string(n - 1 - j + k + 1) + " index add";
    }
  }
  // The stack now holds n tints with the four channels on top. Rolling n + 4 entries by 4 brings
  // the channels below the tints, so that the n pops remove the tints and leave C, M, Y, K in
  // order.
  program += " " + std::to_string(n + 4) + " 4 roll";
  for (std::size_t j = 0; j < n; ++j) program += " pop";
  program += " }";
  // One 0 to 1 pair per tint gives the function n inputs; the four fixed pairs of the range give
  // it four outputs, matching the DeviceCMYK alternate.
  std::vector<float> domain;
  for (std::size_t j = 0; j < n; ++j) domain.insert(domain.end(), {0, 1});
  auto f = PdfFunction::make(domain, {0, 1, 0, 1, 0, 1, 0, 1}, PostScriptFunctionData{program});
  return f ? *f : nullptr;
}

// The device spaces need nothing but their kind, and Lab also its white point. Separation and
// DeviceN are built from the spot names, with an alternate space and a tint function. The name
// checks come before that function is made.
std::expected<SharedColorSpace, cli::CliError> make_space(const Options& o) {
  auto s = std::make_shared<ColorSpaceDesc>();
  if (o.space == "DeviceGray") {
    s->kind = ColorSpaceKind::DeviceGray;
  } else if (o.space == "DeviceRGB") {
    s->kind = ColorSpaceKind::DeviceRGB;
  } else if (o.space == "DeviceCMYK") {
    s->kind = ColorSpaceKind::DeviceCMYK;
  } else if (o.space == "Lab") {
    s->kind = ColorSpaceKind::Lab;
    s->cal.white_point = {0.9642f, 1.0f, 0.8249f};  // D50
  } else if (o.space == "Separation" || o.space == "DeviceN") {
    // Separation is treated as the case of one name and shares the rest of the branch with
    // DeviceN.
    s->kind = o.space == "Separation" ? ColorSpaceKind::Separation : ColorSpaceKind::DeviceN;
    if (o.spots.empty()) return std::unexpected(invalid_option(o.space + " needs --spot NAME"));
    if (s->kind == ColorSpaceKind::Separation && o.spots.size() != 1) {
      return std::unexpected(invalid_option("Separation takes exactly one --spot"));
    }
    // A Separation has exactly one name by now, so the message can speak of DeviceN alone.
    if (o.spots.size() > 32)
      return std::unexpected(invalid_option("DeviceN takes at most 32 names"));
    // The same list gives the colorant names and the tint program, so tint j of the program
    // belongs to name j. Changing the order of one without the other would send tints to the wrong
    // ink.
    s->colorant_names = o.spots;
    auto alt = std::make_shared<ColorSpaceDesc>();
    // Has to be a four-component space, because the tint function returns four values.
    alt->kind = ColorSpaceKind::DeviceCMYK;
    s->alternate = alt;
    s->tint_transform = linear_cmyk_tint(o.spots);
  } else {
    return std::unexpected(
        invalid_option("unknown colour space: " + o.space,
                       "one of DeviceGray, DeviceRGB, DeviceCMYK, Lab, Separation, DeviceN"));
  }
  return SharedColorSpace(std::move(s));
}

// Parses, builds the space, loads the profile if one was named, converts, and prints. The
// arguments and the space are checked before the profile file is opened.
int run(std::span<const std::string> args) {
  auto options = parse(args);
  if (!options) return fail_with(options.error());
  auto space = make_space(*options);
  if (!space) return fail_with(space.error());

  InkContext context;
  if (!options->cmyk_profile.empty()) {
    auto profile = IccProfile::from_file(options->cmyk_profile);
    if (!profile) {
      return fail_with(
          cli_error("profile-unusable", "cannot use the color profile: " + profile.error()));
    }
    context.cmyk_profile = *profile;
  }
  // Starts empty, so the result does not depend on colorants of a real page.
  ColorantTable table;
  RecordWarningSet warnings;
  // The space is resolved first because the converter needs its colorants in the table. The
  // colorant indices in the resulting inks point into this same table, which is why their names
  // are looked up there below.
  ColorConverter converter = resolve_colorspace_inks(context, *space, table, warnings);
  InkVector inks = color_to_inks(converter, options->values);

  platform::json::Json out_inks = platform::json::Json::object();
  // Here one amount stands for all colorants, so it is written under each name the table holds.
  // Otherwise the vector lists pairs of colorant and amount, and just those appear.
  if (inks.is_every_colorant()) {
    for (const Colorant& c : table.colorants())
      out_inks[c.name] = platform::json::single_for_file(inks.every_amount());
  } else {
    for (const InkPair& p : inks.pairs()) {
      out_inks[table[p.colorant].name] = platform::json::single_for_file(p.amount);
    }
  }
  platform::json::Json out_warnings = platform::json::Json::array();
  // Started as an array above, so a conversion without warnings still prints a list.
  for (RecordWarning w : warnings.codes()) out_warnings.push_back(std::string(code_string(w)));
  platform::json::Json out = platform::json::Json::object();
  out["inks"] = std::move(out_inks);
  out["warnings"] = std::move(out_warnings);
  return print_json(out);
}

const CommandRegistration registration{Command{
    "ink", "convert one colour to ink amounts",
    "usage: tunsel-dev ink --space SPACE [--cmyk-profile FILE.icc] [--spot NAME]... V...\n\n"
    "SPACE is DeviceGray, DeviceRGB, DeviceCMYK, Lab, Separation or DeviceN; V are the colour's\n"
    "components. Separation (one --spot) and DeviceN (one --spot per component) use an alternate\n"
    "of DeviceCMYK with a linear tint: a process name to its own ink, any other name to Black.\n"
    "Without --cmyk-profile RGB and Lab go through the simple formula.\n"
    "Prints {\"inks\": {NAME: AMOUNT}, \"warnings\": [CODE]}.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
