// tunsel-dev impose-presets [--language L] [--library PRESETS.json] [--category NAME
// [--search TEXT]] and tunsel-dev preset-file FILE [--language L]: the imposition presets the
// desktop lists, and the presets of one preset file.
#include "cmd_impose_input.h"
#include "command.h"
#include "imposition_options.h"
#include "output.h"
#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/preset_library.h"

namespace tunsel::dev {
namespace {

namespace json = platform::json;

constexpr std::string_view kPresetsUsage =
    "usage: tunsel-dev impose-presets [--language L] [--library PRESETS.json]\n"
    "                                 [--category NAME [--search TEXT]]\n"
    "\n"
    "Prints the built-in presets followed by those of the local library PRESETS.json (read as\n"
    "the window reads it), each with its display name and origin caption in language L\n"
    "(default en). With --category (Sra3, Cards, A, B, Other, Brochures, Uchida, Custom) only\n"
    "the presets the browser lists there for the search TEXT.\n";

constexpr std::string_view kFileUsage =
    "usage: tunsel-dev preset-file FILE [--language L]\n"
    "\n"
    "Reads FILE as a preset file and prints its presets, or {\"error\": message} in language\n"
    "L (default en) with status 1.\n";

// Keeps the order of the input. The list starts as an array, so an empty vector still gives an
// array under "presets".
json::Json preset_list(const std::vector<app::Preset>& presets, i18n::Language language) {
  json::Json list = json::Json::array();
  for (const app::Preset& preset : presets) list.push_back(preset_json(preset, language));
  return json::Json{{"presets", std::move(list)}};
}

// Works in three steps: the loop collects the options, reload_presets fills lists from the
// built-in presets and the library, and the last loop filters lists.combined without changing its
// order.
int run_presets(std::span<const std::string> args) {
  i18n::Language language = i18n::Language::English;
  std::optional<std::string> library;
  std::optional<app::PresetCategory> category;
  std::string search;
  bool searched = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Names are checked before values, so an unknown last argument is reported as unknown and not
    // as lacking a value. It also leaves --search as the one name the final else can mean.
    if (arg != "--language" && arg != "--library" && arg != "--category" && arg != "--search")
      return fail_with(invalid_option("unknown argument: " + arg, std::string(kPresetsUsage)));
    if (i + 1 >= args.size()) return fail_with(invalid_option(arg + " needs a value"));
    // Steps over the value, so the loop does not see it as an option; a value that itself starts
    // with "--" is taken as it stands.
    const std::string& value = args[++i];
    if (arg == "--language") {
      auto parsed = parse_language_option(value);
      if (!parsed) return fail_with(parsed.error());
      language = *parsed;
    } else if (arg == "--library") {
      library = value;
    } else if (arg == "--category") {
      // The position in kPresetCategoryNames is cast straight to the enum, so the names must stay
      // in the order of the PresetCategory values. The comparison is exact, including case.
      for (std::size_t c = 0; c < app::kPresetCategoryNames.size(); ++c)
        if (app::kPresetCategoryNames[c] == value) category = static_cast<app::PresetCategory>(c);
      if (!category) return fail_with(invalid_option("unknown category: " + value));
    } else {
      search = value;
      // Kept apart from the text so that --search with an empty value still counts as given in the
      // check below.
      searched = true;
    }
  }
  // Tested after the loop because --search may come before --category on the command line.
  if (searched && !category) return fail_with(invalid_option("--search needs --category"));
  app::PresetLists lists;
  app::reload_presets(lists,
                      library ? std::optional<std::filesystem::path>(*library) : std::nullopt);
  std::vector<app::Preset> shown;
  // Without a category the first condition is already true, so the filter is not called and every
  // combined preset is shown.
  for (const app::Preset& preset : lists.combined)
    if (!category || app::preset_search_filter(preset, *category, search, language))
      shown.push_back(preset);
  return print_json(preset_list(shown, language));
}

// Failures take two routes. Bad arguments and an unreadable file end in fail_with's error record,
// while a file that was read but is not a valid preset file prints its localized message as
// ordinary JSON with status 1.
int run_file(std::span<const std::string> args) {
  auto parsed = parse_file_and_language(args, kFileUsage);
  if (!parsed) return fail_with(parsed.error());
  const std::optional<std::string>& path = parsed->file;
  const i18n::Language language = parsed->language;
  if (!path) return fail_with(invalid_option("missing FILE", std::string(kFileUsage)));
  auto bytes = read_whole_file(*path);
  if (!bytes) return fail_with(bytes.error());
  auto file = app::load_preset_file(*bytes);
  if (!file) {
    print_json(json::Json{{"error", app::localize_message(file.error(), language)}});
    return 1;
  }
  return print_json(preset_list(file->presets, language));
}

// Nothing here refers to this object by name; constructing it is what hands the Command, with its
// run function, to CommandRegistration.
const CommandRegistration presets_registration{Command{
    "impose-presets", "the imposition presets the desktop lists", kPresetsUsage, run_presets}};
const CommandRegistration file_registration{
    Command{"preset-file", "the presets of one imposition preset file", kFileUsage, run_file}};

}  // namespace
}  // namespace tunsel::dev
