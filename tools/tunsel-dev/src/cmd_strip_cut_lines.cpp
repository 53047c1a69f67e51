// tunsel-dev strip-cut-lines SRC.pdf --page N --ids ID[,ID...] [--out OUT.pdf]: the page's
// content with the chosen die lines taken out, the forms that it may now draw, and the chosen
// paths as the cut file places them.
#include <charconv>
#include <memory>

#include "command.h"
#include "output.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel-pdf/edit/normalize.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/cut_line_candidates.h"
#include "tunsel-pdf/impose/sticker/cut_line_removal.h"
#include "tunsel-pdf/impose/sticker/stroked_length.h"
#include "tunsel-pdf/impose/sticker/stroked_paths.h"

namespace tunsel::dev {
namespace {

using platform::json::Json;
using platform::pdf::EditDocument;
using platform::pdf::Object;
namespace impose = pdf::impose;

// Serves both as the help text of the command and as the detail of the argument errors, so a
// change here shows in both. The view points at a string literal, which lives as long as the
// program.
constexpr std::string_view kUsage =
    "usage: tunsel-dev strip-cut-lines SRC.pdf --page N --ids ID[,ID...] [--out OUT.pdf]\n"
    "\n"
    "Takes the die lines with the given ids out of page N of SRC.pdf (the page turned upright)\n"
    "and prints the rewritten content, the names of the forms its resources hold, and the\n"
    "selected paths in page space. --out writes the rewritten page as a one-page PDF (never\n"
    "over SRC.pdf).\n";

// A page of 0 stands for "not given". That works because parse_args refuses 0 as a value, so the
// two can't be confused.
struct StripArgs {
  std::string source;
  std::uint32_t page = 0;
  std::vector<std::string> ids;
  std::optional<std::string> out;
};

// Cuts at commas and drops empty pieces: "a,,b," gives a and b. Repeated ids are kept, in the
// order given. When no comma is left, find returns npos, substr takes the rest as the last piece,
// and the loop ends after storing it.
std::vector<std::string> split_ids(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t comma = text.find(',');
    if (std::string_view piece = text.substr(0, comma); !piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// Options and the source may come in any order, and a repeated option replaces its earlier value.
// Success means one source, a page of at least 1 and at least one id, which run relies on without
// testing again.
std::expected<StripArgs, cli::CliError> parse_args(std::span<const std::string> args) {
  StripArgs parsed;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--page" || arg == "--ids" || arg == "--out") {
      if (i + 1 >= args.size()) return std::unexpected(invalid_option(arg + " needs a value"));
      // Stepping i here takes the value out of the walk, so it is never looked at as an option
      // itself, even if it starts with two dashes.
      const std::string& value = args[++i];
      if (arg == "--page") {
        const auto [end, ec] =
            std::from_chars(value.data(), value.data() + value.size(), parsed.page);
        // The end test refuses trailing characters, as in "3a", where from_chars alone would
        // report success with 3.
        if (ec != std::errc() || end != value.data() + value.size() || parsed.page == 0) {
          return std::unexpected(invalid_option("--page needs a page number from 1: " + value));
        }
      } else if (arg == "--ids") {
        parsed.ids = split_ids(value);
      } else {
        parsed.out = value;
      }
    } else if (arg.starts_with("--")) {
      return std::unexpected(invalid_option("unknown option " + arg, std::string(kUsage)));
    } else {
      positional.push_back(arg);
    }
  }
  // Also catches an --ids value made only of commas, since split_ids returns nothing for it.
  if (positional.size() != 1 || parsed.page == 0 || parsed.ids.empty()) {
    return std::unexpected(
        invalid_option("expected SRC.pdf, --page and --ids", std::string(kUsage)));
  }
  parsed.source = positional[0];
  // Tested before anything is read or written, so a refused output path costs no work and leaves
  // the source as it was.
  if (parsed.out && platform::os::paths_refer_to_same_file(parsed.source, *parsed.out)) {
    return std::unexpected(invalid_option("the output file must differ from the input file"));
  }
  return parsed;
}

// Writes each segment as its operator letter followed by its points: a line to (10, 20) becomes
// ["l", 10, 20]. A curve has three points and so six numbers, while a close has none and is the
// letter alone.
Json segments_json(const std::vector<impose::PathSegment>& segments) {
  Json out = Json::array();
  for (const impose::PathSegment& s : segments) {
    Json item = Json::array();
    switch (s.kind) {
      case impose::PathSegmentKind::Move: item = {"m", s.p[0].x, s.p[0].y}; break;
      case impose::PathSegmentKind::Line: item = {"l", s.p[0].x, s.p[0].y}; break;
      case impose::PathSegmentKind::Curve:
        item = {"c", s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y};
        break;
      case impose::PathSegmentKind::Close: item.push_back("h"); break;
    }
    out.push_back(std::move(item));
  }
  return out;
}

// The document cut down to the rewritten page: its content and resources replaced, the page
// tree holding it alone.
std::expected<std::vector<std::uint8_t>, cli::CliError> one_page_pdf(
    EditDocument& doc, platform::pdf::ObjectId page, const impose::StrippedContent& stripped) {
  const std::string& text = stripped.content;
  auto stream = doc.add_stream(doc.new_dict(),
                               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                               platform::pdf::StreamBytes::Decoded);
  if (!stream) return std::unexpected(cli_error("write-failed", stream.error().message));
  // These objects refer into the document, so the set_entry calls below change doc itself. After
  // this function it no longer holds the full page tree, and callers should take what they need
  // from it first.
  Object target = doc.reference(page);
  Object pages = doc.catalog().get("Pages");
  Object kids = doc.new_array();
  platform::pdf::push_item(kids, doc.reference(page));
  // The chain stops at the first entry that can't be set. Kids and Count must change together, as
  // the count has to match the single page left. Parent is pointed at the root because the page
  // may have hung under an intermediate node, and Resources go on the page itself, so they no
  // longer depend on what it inherited.
  const bool done = platform::pdf::set_entry(target, "Contents", doc.reference(*stream)) &&
                    platform::pdf::set_entry(target, "Resources", stripped.resources) &&
                    platform::pdf::set_entry(target, "Parent", pages) &&
                    platform::pdf::set_entry(pages, "Kids", kids) &&
                    platform::pdf::set_entry(pages, "Count", platform::pdf::int_object(1));
  if (!done) return std::unexpected(cli_error("write-failed", "cannot build the one-page PDF"));
  auto bytes = pdf::save_pdf_for_edit(doc);
  if (!bytes) return std::unexpected(cli_error(bytes.error().code, bytes.error().message));
  return std::move(*bytes);
}

// Every step that can fail comes before the report is printed, so standard output gets either the
// full JSON or nothing. The stripped content comes from the normalized document, the cut paths
// from the source bytes.
int run(std::span<const std::string> args) {
  auto parsed = parse_args(args);
  if (!parsed) return fail_with(parsed.error());
  auto bytes = cli::read_tool_input(parsed->source);
  if (!bytes) return fail_with(bytes.error());
  auto doc = pdf::normalize_source_pages(*bytes, pdf::BoxOrigin::Kept);
  if (!doc) return fail_with(cli_error("unreadable-pdf", doc.error()));
  const auto pages = pdf::collect_page_ids(*doc);
  // Only the upper bound is tested, since parse_args has already refused 0. With 2 pages, page 2
  // reads index 1 and page 3 is refused.
  if (parsed->page > pages.size()) {
    const impose::ImpositionError error = impose::imposition_error_message(
        "Cut-line source page " + std::to_string(parsed->page) + " is out of range.");
    return fail_with(cli_error(error.code, error.message));
  }
  const platform::pdf::ObjectId id = pages[parsed->page - 1];
  Object page = doc->reference(id);
  std::string content;
  pdf::ContentDecodeBudget budget;
  // A page without Contents is a valid empty page: content stays empty and the strip still runs.
  if (Object contents = page.get("Contents"); !contents.is_null()) {
    if (auto gathered = pdf::gather_page_contents(*doc, contents, content, budget); !gathered) {
      return fail_with(cli_error(gathered.error().code, gathered.error().message));
    }
  }
  // Resources may sit on an ancestor in the page tree instead of on the page, so the lookup has to
  // follow inheritance. If there are none at all, an empty dictionary stands in.
  const Object resources =
      pdf::inherited_page_entry(*doc, page, "Resources").value_or(doc->new_dict());
  auto stripped =
      impose::strip_cut_lines_from_page(*doc, content, resources, parsed->page, parsed->ids);
  if (!stripped) {
    const impose::ImpositionError error = impose::imposition_error_message(stripped.error());
    return fail_with(cli_error(error.code, error.message));
  }
  // Reads the source bytes again rather than doc, with the same ids and page number, so this
  // result doesn't depend on the edits made to doc.
  auto cut = impose::read_cut_line_page(*bytes, parsed->ids, parsed->page, {});
  if (!cut) {
    const impose::ImpositionError error = impose::imposition_error_message(cut.error());
    return fail_with(cli_error(error.code, error.message));
  }

  // Collected before one_page_pdf runs, from the resources that the strip returned and not from
  // those the page came with.
  Json xobjects = Json::array();
  Object names = stripped->resources.get("XObject");
  for (std::size_t i = 0; i < names.size(); ++i) xobjects.push_back(names.key_at(i));
  Json cut_paths = Json::array();
  for (const impose::CutLinePath& path : *cut) {
    Json item = Json::object();
    item["id"] = path.id;
    item["page"] = path.page;
    item["segments"] = segments_json(path.segments);
    cut_paths.push_back(std::move(item));
  }
  // The file is written before the JSON is printed, so a failed write ends with an error and no
  // report. Without --out the document is never cut down to one page.
  if (parsed->out) {
    auto pdf_bytes = one_page_pdf(*doc, id, *stripped);
    if (!pdf_bytes) return fail_with(pdf_bytes.error());
    auto written =
        platform::os::write_file_atomically(*parsed->out, std::as_bytes(std::span(*pdf_bytes)));
    if (!written) return fail_with(cli_error("write-failed", written.error().message));
  }
  Json out = Json::object();
  out["content"] = stripped->content;
  out["xobjects"] = std::move(xobjects);
  out["cut_paths"] = std::move(cut_paths);
  return print_json(out);
}

const CommandRegistration registration{
    Command{"strip-cut-lines", "take chosen die lines out of a page and show where they are cut",
            kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
