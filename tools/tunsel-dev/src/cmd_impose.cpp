// tunsel-dev impose REQUEST.json SOURCE OUT.pdf [--cut-guide GUIDE.pdf] [--sheets 3,1]
// [--rgb-marks] [--no-document-settings] [--convert-images] [--dry-run]: imposes one PDF or
// image on press sheets and prints the impose report.
#include <cstddef>
#include <filesystem>

#include "cmd_impose_input.h"
#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"
#include "tunsel-cli/reports/impose_result.h"
#include "tunsel-cli/tools/impose.h"
#include "tunsel-pdf/impose/cut_guide.h"
#include "tunsel-pdf/impose/imposed_document.h"

namespace tunsel::dev {
namespace {

namespace os = platform::os;

constexpr std::string_view kUsage =
    "usage: tunsel-dev impose REQUEST.json SOURCE [OUT.pdf] [--cut-guide GUIDE.pdf]\n"
    "                         [--sheets 3,1] [--rgb-marks] [--no-document-settings]\n"
    "                         [--convert-images] [--dry-run]\n"
    "\n"
    "Imposes SOURCE (a PDF, JPEG, PNG, TIFF or WebP file) as REQUEST.json asks and writes the\n"
    "imposed PDF to OUT.pdf, and with --cut-guide the AeroCut cut guide beside it (both files\n"
    "new, or neither). --sheets writes only the listed sheet pages; --rgb-marks draws crop marks\n"
    "in RGB instead of the Registration colour; --no-document-settings leaves out the source's\n"
    "layers and output intents; --convert-images places images as 8-bit pixels; --dry-run\n"
    "builds everything and writes nothing (OUT.pdf may then be left out). Prints the impose\n"
    "report, or the error record with the imposition error code.\n";

// out may be empty only together with dry_run, which parse_args enforces. An empty sheets means
// the option was not given, which is different from a list of pages.
struct ImposeArgs {
  std::string request;
  std::string source;
  std::optional<std::string> out;
  std::optional<std::string> cut_guide;
  std::optional<std::vector<std::uint32_t>> sheets;
  bool rgb_marks = false;
  bool no_document_settings = false;
  bool convert_images = false;
  bool dry_run = false;
};

// Sheet page numbers are page numbers of the imposed file, which counts them in 32 bits.
std::optional<std::vector<std::uint32_t>> parse_sheets(const std::string& text) {
  auto pages = parse_page_list(text);
  if (!pages) return std::nullopt;
  std::vector<std::uint32_t> out;
  out.reserve(pages->size());
  for (const std::uint64_t page : *pages) {
    // Tested before the cast, which would otherwise wrap: 4294967296 would turn into 0 and name a
    // different page.
    if (page > UINT32_MAX) return std::nullopt;
    out.push_back(static_cast<std::uint32_t>(page));
  }
  return out;
}

// The two options that take a value share one branch, which takes the next argument whatever it
// looks like, even one beginning with "--". Everything else is a switch, an unknown option or a
// positional argument.
std::expected<ImposeArgs, cli::CliError> parse_args(std::span<const std::string> args) {
  ImposeArgs parsed;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--cut-guide" || arg == "--sheets") {
      if (i + 1 >= args.size()) return std::unexpected(invalid_option(arg + " needs a value"));
      const std::string& value = args[++i];
      if (arg == "--cut-guide") {
        parsed.cut_guide = value;
      } else if (auto sheets = parse_sheets(value)) {
        parsed.sheets = std::move(*sheets);
      } else {
        return std::unexpected(
            invalid_option("--sheets needs sheet page numbers separated by commas: " + value));
      }
    } else if (arg == "--rgb-marks") {
      parsed.rgb_marks = true;
    } else if (arg == "--no-document-settings") {
      parsed.no_document_settings = true;
    } else if (arg == "--convert-images") {
      parsed.convert_images = true;
    } else if (arg == "--dry-run") {
      parsed.dry_run = true;
    } else if (arg.starts_with("--")) {
      return std::unexpected(invalid_option("unknown option: " + arg));
    } else {
      positional.push_back(arg);
    }
  }
  // Three positional arguments are accepted in either mode, two only with --dry-run, since only
  // then is there nothing to write. One or four are refused with the usage text.
  if (positional.size() < 2 || positional.size() > 3 ||
      (positional.size() == 2 && !parsed.dry_run)) {
    return std::unexpected(
        invalid_option("give REQUEST.json, SOURCE and OUT.pdf", std::string(kUsage)));
  }
  parsed.request = positional[0];
  parsed.source = positional[1];
  if (positional.size() == 3) parsed.out = positional[2];
  return parsed;
}

// Puts the path in front of the message, because a run can write two files and the user has to see
// which one failed.
cli::CliError write_failed(const os::FileError& error) {
  return cli_error("write-failed", error.path + ": " + error.message);
}

std::span<const std::byte> as_bytes(const std::vector<std::uint8_t>& bytes) {
  return std::as_bytes(std::span(bytes));
}

// Both files new, or neither: each goes to a temporary first; the second is removed again when
// the first cannot take its name, and the first when the second cannot.
std::expected<void, cli::CliError> write_two_new_files(
    const std::string& first, const std::vector<std::uint8_t>& first_bytes,
    const std::string& second, const std::vector<std::uint8_t>& second_bytes) {
  // Refusing an existing target is also what makes the removal further down acceptable: the first
  // file did not exist before this call, so removing it takes away nothing of the user's.
  const os::AtomicFileOptions options{os::ExistingTarget::Refuse, std::nullopt, {}};
  auto a = os::AtomicFile::create(first, options);
  if (!a) return std::unexpected(write_failed(a.error()));
  auto b = os::AtomicFile::create(second, options);
  if (!b) return std::unexpected(write_failed(b.error()));
  // Both contents are written to their temporaries before either is committed, so running out of
  // disk space, for example, shows up while neither final name exists yet.
  if (auto w = a->write(as_bytes(first_bytes)); !w) return std::unexpected(write_failed(w.error()));
  if (auto w = b->write(as_bytes(second_bytes)); !w)
    return std::unexpected(write_failed(w.error()));
  // From here on the order matters. A failure of the first commit returns before the second is
  // tried; a failure of the second has to undo the first.
  if (auto c = a->commit(); !c) return std::unexpected(write_failed(c.error()));
  if (auto c = b->commit(); !c) {
    // The error_code form does not throw, and its result is dropped so that the caller gets the
    // commit error that caused the removal.
    std::error_code ignored;
    std::filesystem::remove(first, ignored);
    return std::unexpected(write_failed(c.error()));
  }
  return {};
}

// Checks the paths, reads both inputs, builds the PDF and the guide in memory, and only then
// writes. A dry run goes through all of it except the writing, so it reports the same build
// errors.
int run(std::span<const std::string> args) {
  auto parsed = parse_args(args);
  if (!parsed) return fail_with(parsed.error());
  const ImposeArgs& a = *parsed;
  // Together with the next test this compares each pair of source, output and cut guide. The
  // output takes part only when it was given, as it may be missing in a dry run.
  if (a.out && os::paths_refer_to_same_file(*a.out, a.source)) {
    return fail_with(invalid_option("the output file must differ from the input file"));
  }
  if (a.cut_guide && (os::paths_refer_to_same_file(*a.cut_guide, a.source) ||
                      (a.out && os::paths_refer_to_same_file(*a.cut_guide, *a.out)))) {
    return fail_with(
        invalid_option("the cut guide must differ from the source and the imposed PDF"));
  }
  auto request = read_whole_file(a.request);
  if (!request) return fail_with(request.error());
  auto source = read_whole_file(a.source);
  if (!source) return fail_with(source.error());
  // A view of source's bytes, not a copy, so source has to stay alive and unchanged while the
  // imposition runs.
  const std::span<const std::uint8_t> source_bytes(
      reinterpret_cast<const std::uint8_t*>(source->data()), source->size());

  pdf::impose::ImposeWriteOptions options;
  options.sheets = a.sheets;
  // The command's options switch features off while these flags switch them on, hence the
  // negations. They are filled by position: --rgb-marks alone gives {false, true, true}. The same
  // flags go into the report.
  options.flags = {!a.rgb_marks, !a.no_document_settings, !a.convert_images};
  auto outcome = pdf::impose::run_imposition(source_bytes, *request, options);
  if (!outcome) {
    return fail_with(cli_error(outcome.error().code, a.source + ": " + outcome.error().message));
  }
  std::optional<std::vector<std::uint8_t>> guide;
  if (a.cut_guide) {
    // The guide comes from the layout of the imposition just made, so the two files describe the
    // same sheets. It is built in a dry run too, which brings its errors to light.
    auto built = pdf::impose::build_cut_guide(outcome->layout);
    if (!built) return fail_with(cli_error(built.error().code, built.error().message));
    guide = std::move(*built);
  }
  const bool write = !a.dry_run && a.out.has_value();
  // With a guide the two files must appear together, so they take the path that can undo the
  // first. A single file needs no such care and is written atomically by itself.
  if (write && guide) {
    if (auto done = write_two_new_files(*a.out, outcome->pdf, *a.cut_guide, *guide); !done) {
      return fail_with(done.error());
    }
  } else if (write) {
    if (auto done = os::write_file_atomically(*a.out, as_bytes(outcome->pdf)); !done) {
      return fail_with(write_failed(done.error()));
    }
  }

  // The output and guide paths are passed as given, even in a dry run; the separate write flag
  // tells whether files were written.
  return print_json(cli::serialize_impose_report(cli::imposition_report(
      *outcome, a.source, a.out, a.cut_guide, a.dry_run, write, *request, options.flags)));
}

// The same usage text serves as the command's help and as the hint when the positional arguments
// are wrong, so a change to the options has to be made in kUsage only once.
const CommandRegistration registration{Command{
    "impose", "impose a PDF or image on press sheets and write the imposed PDF", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
