// tunsel-dev page-caption FILE --page N [--unit mm|cm|in|pt] [--language L]: the size caption
// the viewer shows under a page.
#include "command.h"
#include "imposition_options.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-app/unit_format.h"
#include "tunsel/page_geometry.h"

namespace tunsel::dev {
namespace {

// Serves both as the help text of the command and as the detail of the errors for an unknown
// argument or a missing FILE or --page.
constexpr std::string_view kUsage =
    "usage: tunsel-dev page-caption FILE --page N [--unit mm|cm|in|pt] [--language L]\n"
    "\n"
    "Prints {\"caption\": text}: the trim size of page N (from 1) in the unit (default mm),\n"
    "its bleed and the page size when they differ, in language L (default en).\n";

int run(std::span<const std::string> args) {
  // Both stay empty until given, which is how the check after the loop finds what is missing. Unit
  // and language have defaults instead.
  std::optional<std::string> file;
  std::optional<std::uint64_t> page;
  app::LengthUnit unit = app::LengthUnit::Millimetres;
  i18n::Language language = i18n::Language::English;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--page" || arg == "--unit" || arg == "--language") {
      if (i + 1 >= args.size()) return fail_with(invalid_option(arg + " needs a value"));
      // The next word is taken as the value whatever it looks like: in "--page --unit", "--unit"
      // is read as the page number and refused as such.
      const std::string& value = args[++i];
      if (arg == "--page") {
        page = parse_whole_number(value);
        // Refusing 0 here is what keeps `*page - 1` below from wrapping round to a huge index.
        if (!page || *page == 0)
          return fail_with(invalid_option("--page needs a page number from 1: " + value));
      } else if (arg == "--unit") {
        auto parsed = app::unit_from_code(value);
        if (!parsed) return fail_with(invalid_option("unknown unit: " + value, "mm, cm, in or pt"));
        unit = *parsed;
      } else {
        auto parsed = parse_language_option(value);
        if (!parsed) return fail_with(parsed.error());
        language = *parsed;
      }
    } else if (arg.starts_with("--") || file) {
      // Reached by an unknown "--" option and by a second positional argument. A word with a
      // single dash, such as "-x", is taken as FILE when none is set yet.
      return fail_with(invalid_option("unknown argument: " + arg, std::string(kUsage)));
    } else {
      file = arg;
    }
  }
  if (!file || !page)
    return fail_with(invalid_option("missing FILE or --page", std::string(kUsage)));
  auto document = open_pdf_file(*file);
  if (!document) return fail_with(document.error());
  // The index counts from 0, so page 1 is read as index 0. No upper bound is tested beforehand: an
  // empty result is what reports a page past the end.
  auto boxes = read_trim_and_bleed_boxes(*document, *page - 1);
  if (!boxes) {
    return fail_with(
        cli_error("page-range", "page " + std::to_string(*page) + " does not exist; the file has " +
                                    std::to_string(document->page_count()) + " pages"));
  }
  return print_json(
      platform::json::Json{{"caption", app::page_bleed_labels(*boxes, unit, language)}});
}

const CommandRegistration registration{
    Command{"page-caption", "the viewer's size caption of a page", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
