// `tunsel-dev desktop-export FILE --kind K [--page N | --pages all] [--dpi D] [--json]
// [--preblend] [--min-width W] --out PATH`: the desktop export job run as the window runs it,
// with a fresh progress record, and its outcome printed.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/json/writer.h"
#include "tunsel-app/export/run_export_job.h"

namespace tunsel::dev {
namespace {

// Runs one desktop export job from the command line. parse turns the arguments into Options, run
// opens the document and builds the ExportRequest, and outcome_json turns the job's outcome into
// the printed record. The table here maps the --kind words to export kinds; parse searches it, and
// a kind without a row cannot be chosen. Most settings go straight into app::ExportSettings, while
// page and dpi are held apart until they can be checked or spread.
constexpr std::pair<std::string_view, app::ExportKind> kKinds[] = {
    {"separations", app::ExportKind::Separations},
    {"composite-tiff", app::ExportKind::CompositeTiff},
    {"proof-image", app::ExportKind::ProofImage},
    {"ink-coverage", app::ExportKind::InkCoverage},
    {"rip-safe-pdf", app::ExportKind::RipSafePdf},
    {"text-to-curves", app::ExportKind::TextToCurves},
    {"flatten-pdf", app::ExportKind::FlattenPdf},
    {"minimum-line-width", app::ExportKind::MinimumLineWidth},
};

struct Options {
  std::string file;
  app::ExportSettings settings;
  std::uint64_t page = 1;  // from 1
  // Kept apart from settings because one --dpi feeds three resolution fields; when it is absent,
  // their defaults stand.
  std::optional<double> dpi;
  std::string out;
};

// Walks the words once: flags without a value are handled first, then FILE, and whatever remains
// is treated as an option with a value. FILE, --kind and --out are checked after the loop, so they
// may come in any order.
std::expected<Options, cli::CliError> parse(std::span<const std::string> args) {
  Options o;
  bool have_kind = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      o.settings.coverage_json = true;
      continue;
    }
    if (a == "--preblend") {
      o.settings.preblend = true;
      continue;
    }
    if (!a.starts_with("--")) {
      if (!o.file.empty()) return std::unexpected(invalid_option("only one FILE is taken: " + a));
      o.file = a;
      continue;
    }
    if (i + 1 >= args.size()) return std::unexpected(invalid_option(a + " needs a value"));
    const std::string& v = args[++i];
    if (a == "--kind") {
      // Cleared for each --kind, so an unknown word fails even when an earlier --kind was valid;
      // with several valid ones the last counts.
      have_kind = false;
      for (const auto& [name, kind] : kKinds) {
        if (name == v) {
          o.settings.kind = kind;
          have_kind = true;
        }
      }
      if (!have_kind) return std::unexpected(invalid_option("unknown export kind: " + v));
    } else if (a == "--pages" && v == "all") {
      // Any other value of --pages falls through to the last branch and is refused there as a bad
      // value.
      o.settings.all_pages = true;
    } else if (a == "--page") {
      auto value = parse_finite(v);
      // The cast drops the fraction, so 2.5 becomes 2 and no longer equals the value; the test for
      // at least 1 also keeps 0 from wrapping when run subtracts 1.
      if (!value || *value < 1 || *value != static_cast<double>(static_cast<std::uint64_t>(*value)))
        return std::unexpected(invalid_option("--page takes a page number from 1"));
      o.page = static_cast<std::uint64_t>(*value);
    } else if (a == "--dpi") {
      auto value = parse_finite(v);
      // The upper bound is the largest 32-bit unsigned value, which keeps the cast after the loop
      // in range.
      if (!value || *value < 1 || *value > 4294967295.0)
        return std::unexpected(invalid_option("--dpi takes a whole number"));
      o.dpi = *value;
    } else if (a == "--min-width") {
      o.settings.min_width_pt = app::parse_min_width_text(v);
    } else if (a == "--out") {
      o.out = v;
    } else {
      return std::unexpected(invalid_option("unknown option or bad value: " + a + " " + v,
                                            "run `tunsel-dev desktop-export --help`"));
    }
  }
  if (o.file.empty()) return std::unexpected(invalid_option("FILE is required"));
  if (!have_kind) return std::unexpected(invalid_option("--kind is required"));
  if (o.out.empty()) return std::unexpected(invalid_option("--out is required"));
  if (o.dpi) {
    const auto dpi = static_cast<std::uint32_t>(*o.dpi);
    o.settings.separations_dpi = o.settings.proof_dpi = o.settings.flatten_dpi = dpi;
  }
  return o;
}

// Tests the alternatives in turn and takes Saved as the remaining case; a further alternative in
// ExportOutcome would reach std::get and throw, so it needs its own branch here.
platform::json::Json outcome_json(const app::ExportOutcome& outcome) {
  using platform::json::Json;
  Json out = Json::object();
  if (const auto* failed = std::get_if<app::export_outcome::Failed>(&outcome)) {
    out["outcome"] = "failed";
    out["message"] = failed->message;
  } else if (const auto* cancelled = std::get_if<app::export_outcome::Cancelled>(&outcome)) {
    out["outcome"] = "cancelled";
    out["completed"] = cancelled->completed;
    out["total"] = cancelled->total;
    out["reveal_path"] = cancelled->reveal_path ? Json(cancelled->reveal_path->string()) : Json();
  } else {
    const auto& saved = std::get<app::export_outcome::Saved>(outcome);
    out["outcome"] = "saved";
    out["message"] = app::localize_message(saved.message, app::Language::English);
    out["reveal_path"] = saved.reveal_path.string();
    out["changes"] = saved.changes;
    out["transparency_risk"] = saved.transparency_risk;
  }
  return out;
}

int run(std::span<const std::string> args) {
  auto options = parse(args);
  if (!options) return fail_with(options.error());
  std::ifstream in(options->file, std::ios::binary);
  if (!in) return fail_with(cli_error("file-not-found", "file not found: " + options->file));
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                 std::istreambuf_iterator<char>());
  auto document = open_document(bytes);
  if (!document) return fail_with(cli_error("invalid-pdf", document.error().message()));
  // Read now, because the document is moved into the request further down.
  const std::uint64_t count = document->page_count();
  // The page defaults to 1, so a file with no pages stops here too, also under --pages all.
  if (options->page > count) {
    return fail_with(cli_error("page-range", "page " + std::to_string(options->page) +
                                                 " does not exist; the file has " +
                                                 std::to_string(count) + " pages"));
  }

  app::ExportRequest request;
  request.settings = options->settings;
  // For RipSafePdf the page list stays empty whatever --page or --pages says.
  if (request.settings.kind != app::ExportKind::RipSafePdf) {
    if (request.settings.all_pages) {
      for (std::uint64_t i = 0; i < count; ++i) request.pages.push_back(i);
    } else {
      // Pages count from 0 in the request: --page 3 becomes index 2.
      request.pages.push_back(options->page - 1);
    }
  }
  request.output = options->out;
  request.source_label = options->file;
  request.document_path = options->file;
  auto opened = std::make_shared<app::OpenedDocument>();
  opened->document = std::move(*document);
  request.document = std::move(opened);
  request.document_bytes = std::move(bytes);

  ExportProgress progress;
  const app::ExportOutcome outcome = app::run_export_job(request, progress);
  const int status = print_json(outcome_json(outcome));
  // The record is printed before the status is chosen, so a failed job still leaves its message on
  // the output; a cancelled job keeps the status of the printing.
  return std::holds_alternative<app::export_outcome::Failed>(outcome) ? 1 : status;
}

const CommandRegistration registration{Command{
    "desktop-export", "the desktop export job of one kind, with its outcome",
    "usage: tunsel-dev desktop-export FILE --kind K [--page N | --pages all] [--dpi D]\n"
    "                                 [--json] [--preblend] [--min-width W] --out PATH\n\n"
    "K is separations, composite-tiff, proof-image, ink-coverage, rip-safe-pdf,\n"
    "text-to-curves, flatten-pdf or minimum-line-width. Runs the export as the window does\n"
    "(one page or every page; D is the kind's resolution; --json writes the coverage report\n"
    "instead of the CSV; W is read as the card's field reads it, \"0,3\" being 0.3) and\n"
    "prints {outcome: saved | cancelled | failed, message, reveal_path, changes,\n"
    "transparency_risk} or {outcome, completed, total, reveal_path}. Status 1 when it failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
