// `tunsel-dev settings load PATH` and `tunsel-dev settings save PATH [--FIELD VALUE]…`: the
// desktop settings file as the desktop program reads and writes it.
#include <charconv>
#include <string>

#include "command.h"
#include "output.h"
#include "tunsel-app/settings.h"

namespace tunsel::dev {
namespace {

using app::Settings;

// Gives the desktop settings a command line form in both directions. load prints what the
// application reads from a path, together with its notice, while save starts from default
// settings, applies option and value pairs one by one and writes the result. All option errors
// surface before the write, so a bad argument leaves the file as it was. This function turns
// enumerated fields into their text codes, and apply_option accepts codes of the same kind on the
// way back.
platform::json::Json settings_json(const Settings& s) {
  platform::json::Json out = platform::json::Json::object();
  out["language"] = std::string(app::language_code(s.language));
  out["unit"] = std::string(app::unit_code(s.unit));
  out["appearance"] = std::string(app::appearance_code(s.appearance));
  out["page_boxes"] = s.page_boxes;
  out["mcp_enabled"] = s.mcp_enabled;
  out["mcp_port"] = s.mcp_port;
  return out;
}

// No failure path exists here: a problem with the file shows up as the notice beside the settings
// that were returned. The notice is rendered in English whatever language those settings hold, so
// the output does not vary with them.
int load(const std::string& path) {
  const app::LoadedSettings loaded = app::load_settings(path);
  platform::json::Json out = platform::json::Json::object();
  out["settings"] = settings_json(loaded.settings);
  if (loaded.notice) {
    out["notice"] = app::localize_message(*loaded.notice, app::Language::English);
  } else {
    out["notice"] = nullptr;
  }
  return print_json(out);
}

// Only the exact lowercase words count; "True", "1" and an empty value are refused.
std::expected<bool, cli::CliError> parse_switch(const std::string& option,
                                                const std::string& value) {
  if (value == "true") return true;
  if (value == "false") return false;
  return std::unexpected(invalid_option(option + " takes true or false: " + value));
}

// Each branch converts its value before it assigns, so a refused value leaves the settings
// untouched.
std::expected<void, cli::CliError> apply_option(const std::string& option, const std::string& value,
                                                Settings& s) {
  if (option == "--language") {
    auto language = app::language_from_code(value);
    if (!language) {
      return std::unexpected(
          invalid_option("--language takes pl, en, uk, de, cs, sk, fr or system: " + value));
    }
    s.language = *language;
  } else if (option == "--unit") {
    auto unit = app::unit_from_code(value);
    if (!unit) return std::unexpected(invalid_option("--unit takes mm, cm, in or pt: " + value));
    s.unit = *unit;
  } else if (option == "--appearance") {
    auto appearance = app::appearance_from_code(value);
    if (!appearance) {
      return std::unexpected(invalid_option("--appearance takes system, light or dark: " + value));
    }
    s.appearance = *appearance;
  } else if (option == "--page-boxes" || option == "--mcp-enabled") {
    auto on = parse_switch(option, value);
    if (!on) return std::unexpected(on.error());
    (option == "--page-boxes" ? s.page_boxes : s.mcp_enabled) = *on;
  } else if (option == "--mcp-port") {
    // The 16-bit type sets the upper limit: 65536 is reported as out of range by from_chars. "-1"
    // has no valid digits for an unsigned type, and "80a" fails because the end is not reached.
    // Port 0 is accepted.
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size()) {
      return std::unexpected(invalid_option("--mcp-port takes a port from 0 to 65535: " + value));
    }
    s.mcp_port = port;
  } else {
    return std::unexpected(
        invalid_option("unknown option: " + option, "run `tunsel-dev settings --help`"));
  }
  return {};
}

int save(const std::string& path, std::span<const std::string> options) {
  // An existing file at the path is not read first, so a field that is not named in the options is
  // written with its default and not with its earlier value.
  Settings settings;
  // Options come strictly in pairs, so i always stands on an option name. An odd count leaves the
  // last name without a value, which is caught before it is read. For a repeated option the later
  // pair wins.
  for (std::size_t i = 0; i < options.size(); i += 2) {
    if (i + 1 >= options.size()) return fail_with(invalid_option(options[i] + " needs a value"));
    if (auto applied = apply_option(options[i], options[i + 1], settings); !applied) {
      return fail_with(applied.error());
    }
  }
  if (auto saved = app::save_settings(path, settings); !saved) {
    const std::string args[] = {path, saved.error()};
    return fail_with(cli_error(
        "write-failed",
        app::translate(app::Language::English, "Cannot save settings file {0}: {1}", args)));
  }
  platform::json::Json out = platform::json::Json::object();
  out["saved"] = path;
  return print_json(out);
}

int run(std::span<const std::string> args) {
  if (args.size() == 2 && args[0] == "load") return load(args[1]);
  // With just a path, subspan(2) is empty and save writes plain defaults. A lone "save" has too
  // few arguments and ends in the usage error, as does "load" with anything after its path.
  if (args.size() >= 2 && args[0] == "save") return save(args[1], args.subspan(2));
  return fail_with(invalid_option("settings takes load PATH or save PATH [options]",
                                  "run `tunsel-dev settings --help`"));
}

const CommandRegistration registration{Command{
    "settings", "read or write a desktop settings file",
    "usage: tunsel-dev settings load PATH\n"
    "       tunsel-dev settings save PATH [--language C] [--unit U] [--appearance A]\n"
    "                                     [--page-boxes B] [--mcp-enabled B] [--mcp-port N]\n\n"
    "load prints {\"settings\": {the six keys}, \"notice\": text or null}: the settings the\n"
    "desktop program would use and, when it falls back to the defaults, why.\n"
    "save writes the defaults with the given fields and prints {\"saved\": PATH}.\n"
    "Errors: invalid-option, write-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
