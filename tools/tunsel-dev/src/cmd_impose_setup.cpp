// tunsel-dev impose-setup [--setup SETUP.json] [--language L] [--field I=TEXT]...
// [--export SOURCE OUT.pdf | --cut-guide SOURCE OUT.pdf | --preview SOURCE --sheet N --png
// OUT.png]: the desktop's imposition form without a window.
#include <memory>

#include "cmd_impose_input.h"
#include "command.h"
#include "imposition_options.h"
#include "output.h"
#include "tunsel-app/imposition/imposed_file_export.h"
#include "tunsel-app/imposition/imposition_request.h"
#include "tunsel-app/imposition/setup_form.h"
#include "tunsel-app/imposition/source_text.h"
#include "tunsel-cli/tools/png_encode.h"

namespace tunsel::dev {
namespace {

namespace json = platform::json;

constexpr std::string_view kUsage =
    "usage: tunsel-dev impose-setup [--setup SETUP.json] [--language L] [--field I=TEXT]...\n"
    "                               [--export SOURCE OUT.pdf | --cut-guide SOURCE OUT.pdf |\n"
    "                                --preview SOURCE --sheet N --png OUT.png]\n"
    "\n"
    "Writes the setup (the default, or SETUP.json read as a preset file's setup) into a new\n"
    "imposition form, types TEXT into field I (0 to 9) for each --field, committing each, and\n"
    "commits once more. Prints the ten field texts, the form's setup, its error in language L\n"
    "(default en) and the engine request of the setup. --export writes the imposed PDF of\n"
    "SOURCE, --cut-guide its AeroCut cut guide, --preview the 100 dpi PNG of sheet page N\n"
    "(from 1); each as a new file, adding \"written\" and \"export_error\" (status 1 when set).\n";

// None means that the form is only reported and no file is written.
enum class Output { None, Export, CutGuide, Preview };

// The parsed command line. out serves all three outputs: it holds OUT.pdf of --export and
// --cut-guide, or the --png file of --preview.
struct Args {
  std::optional<std::string> setup_path;
  i18n::Language language = i18n::Language::English;
  // Pairs of field index and text in command-line order. A field given twice stays twice, and run
  // applies both edits in turn.
  std::vector<std::pair<std::size_t, std::string>> fields;
  Output output = Output::None;
  std::string source;
  std::string out;
  // Counted from 1 as typed; write_output turns it into an index from 0. Empty when --sheet was
  // not given, which the checks at the end of parse rely on.
  std::optional<std::uint64_t> sheet;
};

// Fills an Args in one pass. Rules that tie options together are tested after the loop, because
// the options may come in any order.
std::expected<Args, cli::CliError> parse(std::span<const std::string> args) {
  Args parsed;
  // Takes the loop index by reference and moves it onto the value, so the caller's loop continues
  // behind it. The error text is built before the index moves and so names the option.
  auto value = [&](std::size_t& i) -> std::expected<std::string, cli::CliError> {
    if (i + 1 >= args.size()) return std::unexpected(invalid_option(args[i] + " needs a value"));
    return args[++i];
  };
  // Allows one output option per call; a second one is refused even when it repeats the first.
  auto set_output = [&](Output kind) -> std::expected<void, cli::CliError> {
    if (parsed.output != Output::None)
      return std::unexpected(invalid_option("give one of --export, --cut-guide and --preview"));
    parsed.output = kind;
    return {};
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // --preview belongs to this group because it takes a single value, SOURCE. --export and
    // --cut-guide take two and are handled further down.
    if (arg == "--setup" || arg == "--language" || arg == "--field" || arg == "--sheet" ||
        arg == "--png" || arg == "--preview") {
      auto text = value(i);
      if (!text) return std::unexpected(text.error());
      if (arg == "--setup") {
        parsed.setup_path = *text;
      } else if (arg == "--language") {
        auto language = parse_language_option(*text);
        if (!language) return std::unexpected(language.error());
        parsed.language = *language;
      } else if (arg == "--field") {
        // Splits at the first '=', so "2=a=b" types "a=b" into field 2 and "2=" types an empty
        // text. Without '=' substr returns the whole text, and "3" alone would parse as index 3;
        // the npos test is what refuses it.
        const std::size_t equals = text->find('=');
        const auto index = parse_whole_number(text->substr(0, equals));
        if (equals == std::string::npos || !index || *index >= app::kSetupFieldCount)
          return std::unexpected(
              invalid_option("--field needs I=TEXT with I from 0 to 9: " + *text));
        parsed.fields.emplace_back(*index, text->substr(equals + 1));
      } else if (arg == "--sheet") {
        // Zero is refused here because write_output subtracts 1 from this unsigned number, which
        // would wrap around.
        parsed.sheet = parse_whole_number(*text);
        if (!parsed.sheet || *parsed.sheet == 0)
          return std::unexpected(invalid_option("--sheet needs a sheet page from 1: " + *text));
      } else if (arg == "--png") {
        parsed.out = *text;
      } else {
        if (auto set = set_output(Output::Preview); !set) return std::unexpected(set.error());
        parsed.source = *text;
      }
    } else if (arg == "--export" || arg == "--cut-guide") {
      // Two more arguments must follow. With --export at index 0 and three arguments, 2 >= 3 is
      // false and both can be read; with two arguments the test holds and the option is refused.
      if (i + 2 >= args.size())
        return std::unexpected(invalid_option(arg + " needs SOURCE OUT.pdf"));
      if (auto set = set_output(arg == "--export" ? Output::Export : Output::CutGuide); !set)
        return std::unexpected(set.error());
      parsed.source = args[++i];
      parsed.out = args[++i];
    } else {
      return std::unexpected(invalid_option("unknown argument: " + arg, std::string(kUsage)));
    }
  }
  // write_output dereferences sheet for a preview without testing it, so this check has to stay
  // ahead of that call.
  if (parsed.output == Output::Preview && (!parsed.sheet || parsed.out.empty()))
    return std::unexpected(invalid_option("--preview needs --sheet N and --png OUT.png"));
  if (parsed.output == Output::None && (parsed.sheet || !parsed.out.empty()))
    return std::unexpected(invalid_option("--sheet and --png belong to --preview"));
  return parsed;
}

// The file the output option asks for, or the message of why it was not written.
std::expected<void, std::string> write_output(const Args& args, const app::Setup& setup) {
  // This function reports plain text, so just the message of the error record is kept and its code
  // is dropped.
  auto source = read_whole_file(args.source);
  if (!source) return std::unexpected(source.error().message);
  // Copies the chars into unsigned bytes under shared ownership, the form the preview job takes;
  // the export below uses the same buffer by reference.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(source->begin(), source->end());
  if (args.output == Output::Preview) {
    // Sheet pages are typed from 1 and indexed from 0: --sheet 1 asks for index 0.
    auto parts = app::imposition_preview_job(setup, shared, *args.sheet - 1, std::nullopt, nullptr);
    if (!parts) return std::unexpected(std::move(parts.error()));
    const app::ViewImage& image = parts->sheet_pixels;
    auto png = cli::encode_png(image.pixels, image.width, image.height, 4);
    if (!png) return std::unexpected("cannot encode the PNG: " + png.error());
    return app::write_output_file(
        args.out, std::span(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
  }
  // Both PDF outputs run the full imposition first. The cut guide then needs only the layout of
  // the outcome, while --export writes its pdf.
  auto outcome = app::run_imposition_export(setup, *shared);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (args.output == Output::CutGuide)
    return app::export_imposed_file_job(args.out, outcome->layout, nullptr);
  return app::write_output_file(args.out, outcome->pdf);
}

// The order matters: the setup file is written into the form before the fields are edited, and the
// edits are committed before the form is reported or exported. A setup file that cannot be read or
// parsed ends the command before any JSON is printed.
int run(std::span<const std::string> argv) {
  auto args = parse(argv);
  if (!args) return fail_with(args.error());
  app::SetupForm form = app::new_setup_form(0);
  if (args->setup_path) {
    auto bytes = read_whole_file(*args->setup_path);
    if (!bytes) return fail_with(bytes.error());
    auto setup = app::read_setup_text(*bytes);
    if (!setup)
      return fail_with(cli_error("invalid-setup", *args->setup_path + ": " + setup.error()));
    app::set_field_text(form, *setup);
  }
  // Moves the texts out of args, so args->fields must not be read after this loop. write_output
  // uses the other members only.
  for (auto& [index, text] : args->fields)
    app::edit_setup_field(form, index, std::move(text), args->language);
  // Runs without any --field too, so the texts, setup and error reported below come from a
  // committed form.
  app::commit_setup_fields(form, args->language);

  json::Json out = json::Json::object();
  out["fields"] = form.fields;
  out["setup"] = app::setup_to_json(form.setup);
  out["error"] = form.error ? json::Json(app::localize_message(*form.error, args->language))
                            : json::Json(nullptr);
  // Built from form.setup whether or not the form has an error, so the request is printed next to
  // the error.
  out["request"] = app::setup_to_imposition_request(form.setup);
  // Without an output option a form error shows up only in the JSON and does not by itself set
  // status 1.
  if (args->output == Output::None) return print_json(out);

  std::optional<std::string> failure;
  // A form with an error is not exported: no file is attempted, and the same message appears as
  // "error" and "export_error".
  if (form.error) {
    failure = app::localize_message(*form.error, args->language);
  } else if (auto written = write_output(*args, form.setup); !written) {
    // write_output returns plain text, so it is wrapped as a message first to pass through the
    // same localization as the form's error.
    failure = app::localize_message(app::source_text_message(written.error()), args->language);
  }
  // Exactly one of the two entries is null: the path stands in "written" on success, the message
  // in "export_error" on failure. The form report is printed either way.
  out["written"] = failure ? json::Json(nullptr) : json::Json(args->out);
  out["export_error"] = failure ? json::Json(*failure) : json::Json(nullptr);
  print_json(out);
  return failure ? 1 : 0;
}

const CommandRegistration registration{
    Command{"impose-setup", "the desktop's imposition form, request and exports", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
