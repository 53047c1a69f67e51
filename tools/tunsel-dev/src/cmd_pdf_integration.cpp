// `tunsel-dev pdf-integration register|unregister [--store FILE] [--language C]
// [--program PATH]`: the desktop program's PDF integration, into a registry file (the Windows
// rows) or, without --store, the system's own (a desktop entry on Linux).
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "command.h"
#include "output.h"
#include "platform/os/process.h"
#include "platform/os/user_folders.h"
#include "tunsel-app/pdf_integration/desktop_entry.h"
#include "tunsel-app/pdf_integration/json_registry_store.h"
#include "tunsel-app/pdf_integration/pdf_integration.h"
#include "tunsel-app/settings.h"

namespace tunsel::dev {
namespace {

// What parse hands to run. An empty `store` selects the system's own integration, and an empty
// `program` makes run search for one when registering.
struct Options {
  bool register_it = true;
  std::optional<std::string> store;
  app::Language language = app::Language::System;
  std::optional<std::filesystem::path> program;
};

// The action must come first; after it come only pairs of option and value. A repeated option
// overwrites the earlier value. Whether the store or program exists is not looked at here.
std::expected<Options, cli::CliError> parse(std::span<const std::string> args) {
  if (args.empty() || (args[0] != "register" && args[0] != "unregister")) {
    return std::unexpected(invalid_option("pdf-integration takes register or unregister",
                                          "run `tunsel-dev pdf-integration --help`"));
  }
  Options options;
  options.register_it = args[0] == "register";
  // Steps over pairs: in `register --store f`, i is 1 for the option and i + 1 is 2 for its value,
  // then i becomes 3 and the loop ends. An option in last place has no partner and is refused.
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const std::string& option = args[i];
    if (i + 1 >= args.size()) return std::unexpected(invalid_option(option + " needs a value"));
    const std::string& value = args[i + 1];
    if (option == "--store") {
      options.store = value;
    } else if (option == "--program") {
      options.program = value;
    } else if (option == "--language") {
      auto language = app::language_from_code(value);
      if (!language) {
        return std::unexpected(
            invalid_option("--language takes pl, en, uk, de, cs, sk, fr or system: " + value));
      }
      options.language = *language;
    } else {
      return std::unexpected(invalid_option("unknown option: " + option));
    }
  }
  return options;
}

// Gives every failure after parsing the one code pdf-integration-failed, with `reason` put in
// place of {0}. The sentence is in English whatever --language says, since that option is for the
// integration and not for this driver's messages.
int failed(const std::string& reason) {
  const std::string args[] = {reason};
  return fail_with(cli_error(
      "pdf-integration-failed",
      app::translate(app::Language::English, "Cannot update PDF integration: {0}", args)));
}

int outcome(std::string_view what) {
  platform::json::Json out = platform::json::Json::object();
  out["outcome"] = std::string(what);
  return print_json(out);
}

#ifdef _WIN32
constexpr std::string_view kDesktopProgram = "tunsel.exe";
constexpr char kPathSeparator = ';';
#else
constexpr std::string_view kDesktopProgram = "tunsel";
constexpr char kPathSeparator = ':';
#endif

// The error code overload keeps an unreadable or missing path from throwing; such a candidate is
// merely passed over. status follows links, so a link to an executable file is accepted.
bool is_program(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::is_regular_file(status) &&
         (status.permissions() & std::filesystem::perms::owner_exec) !=
             std::filesystem::perms::none;
}

// The desktop program of the same build or installation as this driver: beside it, in the
// build tree it sits in (tools/tunsel-dev/ beside app/), or on PATH. Never the driver itself,
// which cannot open a PDF handed to it.
std::expected<std::filesystem::path, std::string> desktop_program(
    const std::filesystem::path& driver) {
  const std::filesystem::path folder = driver.parent_path();
  // For a driver at /b/tools/tunsel-dev/tunsel-dev the candidates are /b/tools/tunsel-dev/tunsel
  // and, two folders up, /b/app/tunsel. These come before PATH so that a build registers its own
  // program and not another installed one.
  for (const auto& candidate :
       {folder / kDesktopProgram, folder.parent_path().parent_path() / "app" / kDesktopProgram}) {
    if (is_program(candidate)) return candidate;
  }
  const std::string path = platform::os::environment_value("PATH").value_or("");
  std::size_t start = 0;
  // `<=` lets the scan finish on the last entry. For "a:b", of size 3, start goes 0, 2, 4: the
  // entries are "a" and "b", the second ending at size because find returns npos. An unset or
  // empty PATH gives one empty entry and stops.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(kPathSeparator, start), path.size());
    const std::string_view entry(path.data() + start, end - start);
    // An empty entry would otherwise form a bare file name and look in the working directory.
    if (!entry.empty()) {
      const auto candidate = std::filesystem::path(entry) / kDesktopProgram;
      // A relative PATH entry is made absolute, because the registered path must still hold when
      // the working directory is another one.
      if (is_program(candidate)) return std::filesystem::absolute(candidate);
    }
    start = end + 1;
  }
  return std::unexpected(std::string("the desktop program ") + std::string(kDesktopProgram) +
                         " is neither beside " + driver.string() + " nor on PATH: give --program");
}

// The part shared by the JSON file and the real registry, which differ only in the store passed
// in. `program` is read only when registering. A refused removal is an outcome, not an error, so
// it is printed as a result.
int with_store(platform::os::RegistryStore& store, const Options& options,
               const std::filesystem::path& program) {
  if (options.register_it) {
    auto registered = app::register_pdf_integration(store, options.language, program);
    if (!registered) return failed(registered.error());
    return outcome("registered");
  }
  auto removed = app::unregister_pdf_integration(store);
  if (!removed) return failed(removed.error());
  return outcome(*removed == app::RemovalOutcome::Refused ? "refused" : "removed");
}

// Settles the language and the program first, then picks the first target that applies: the
// --store file, the current user's registry, or the desktop entry folder. Everything that can fail
// in finding the program fails before a target is opened.
int run(std::span<const std::string> args) {
  auto options = parse(args);
  if (!options) return fail_with(options.error());
  // System is both the default and what `--language system` may give, so it is replaced by a
  // concrete language before registration uses it.
  if (options->language == app::Language::System) {
    options->language = app::detect_system_language();
  }
  // Only a registration names the program; a removal needs none.
  std::filesystem::path program;
  if (options->program) {
    // A path given by the user is taken as it stands; is_program is applied only to the candidates
    // of the search.
    program = *options->program;
  } else if (options->register_it) {
    auto running = platform::os::running_program_path();
    if (!running) return failed(running.error());
    auto found = desktop_program(*running);
    if (!found) return failed(found.error());
    program = *found;
  }

  // Tested before the system's registry, so that with --store the command works on the given file
  // on every platform and leaves the user's own integration alone.
  if (options->store) {
    auto store = app::JsonRegistryStore::open(*options->store);
    if (!store) return failed(store.error());
    const int status = with_store(*store, *options, program);
    if (auto saved = store->save(); !saved) return failed(saved.error());
    return status;
  }
  // Without a registry to open, control falls through to the desktop entry below.
  if (auto registry = platform::os::open_current_user_registry()) {
    return with_store(*registry, *options, program);
  }
  auto folder = app::user_applications_folder();
  if (!folder) return failed("neither XDG_DATA_HOME nor HOME is set");
  // The desktop entry takes only the folder and the program; the language chosen above plays no
  // part on this path.
  if (options->register_it) {
    auto installed = app::install_desktop_entry(*folder, program);
    if (!installed) return failed(installed.error());
    return outcome("registered");
  }
  auto removed = app::remove_desktop_entry(*folder);
  if (!removed) return failed(removed.error());
  return outcome(*removed == app::RemovalOutcome::Refused ? "refused" : "removed");
}

const CommandRegistration registration{Command{
    "pdf-integration", "offer the desktop program for PDF files, or stop offering it",
    "usage: tunsel-dev pdf-integration register|unregister [--store FILE] [--language C]\n"
    "                                  [--program PATH]\n\n"
    "With --store, writes or removes the Windows registry rows in FILE (a JSON object of\n"
    "keys below HKEY_CURRENT_USER); without it, the system's own integration (on Linux the\n"
    "desktop entry and its icon in the user's data folder). Removal is refused while the\n"
    "program is the user's default for PDF files. --program defaults to the desktop program\n"
    "of this build or installation (beside this driver, in its build tree, or on PATH),\n"
    "--language to the system language.\n"
    "Prints {\"outcome\": \"registered\" | \"removed\" | \"refused\"}.\n"
    "Errors: invalid-option, pdf-integration-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
