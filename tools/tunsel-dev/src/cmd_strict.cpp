// `tunsel-dev strict ...`: the strict reader on one file.
//
//   strict open FILE               header, startxref and cross-reference chain facts
//   strict object FILE NUM [GEN]   one object as the reader fetches it
//   strict pages FILE              the page tree: boxes, rotation, user unit, contents
//   strict scan FILE --page N      the content scan of one page
//   strict inspect FILE [--order WxH]  the grommet inspection of the file
//
// A refusal of the reader prints {"kind", "message", "details"} on standard error, exit 1.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "cmd_grommet_input.h"
#include "command.h"
#include "output.h"
#include "tunsel-cli/reports/grommet_inspect_report.h"
#include "tunsel-grommet/strict/document.h"
#include "tunsel-grommet/strict/object_fetch.h"
#include "tunsel-grommet/strict/page_scan.h"
#include "tunsel-grommet/strict/page_tree.h"

namespace tunsel::dev {
namespace {

using namespace tunsel::grommet;

// Reads a whole argument as a number, or gives nothing. from_chars skips no spaces and stops at
// the first character that doesn't fit, so the end pointer must also reach the end of the text:
// "12x" stops at the x and is refused. An empty text is refused through ec, as are "-1" for the
// unsigned types used here and "70000" for a 16-bit generation, which is out of range.
template <class T>
std::optional<T> parse_number(const std::string& text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A box that is absent becomes JSON null, so the key stays in the output and a reader can tell "no
// such box" from a box of zeros.
platform::json::Json box_json(const std::optional<BoxRect>& box) {
  if (!box) return nullptr;
  return platform::json::Json::array({box->x0, box->y0, box->x1, box->y1});
}

// The two shapes share no key: an object inside an object stream is placed by stream and index,
// any other by its byte offset and end. A consumer can tell them apart by the presence of
// "object_stream".
platform::json::Json location_json(const ObjectLocation& location) {
  platform::json::Json out = platform::json::Json::object();
  if (location.in_object_stream) {
    out["object_stream"] = location.stream;
    out["index"] = location.index;
  } else {
    out["offset"] = location.offset;
    out["end"] = location.end;
  }
  return out;
}

// Loads the sections of the cross-reference chain before it builds any JSON, so a refusal in the
// chain ends the command with the error alone and never with half a report.
int run_open(const std::string& path) {
  auto document = open_strict_document(path);
  if (!document) return fail_strict(document.error());
  // The first star unwraps the expected, the second the pointer-like handle inside it. The
  // reference is valid only while the local document lives, which is why each command keeps that
  // variable to its end.
  StrictDocument& doc = **document;
  auto sections = load_all_sections(doc.chain, doc.cache());
  if (!sections) return fail_strict(sections.error());
  platform::json::Json keys = platform::json::Json::array();
  for (const auto& entry : doc.trailer) keys.push_back(bytes_text(entry.key));
  platform::json::Json out = platform::json::Json::object();
  out["version"] = doc.header.version;
  out["offset_base"] = doc.base;
  out["startxref"] = doc.startxref;
  out["xref_kind"] = std::string(xref_kind_name(doc.kind));
  out["sections"] = *sections;
  out["trailer_keys"] = std::move(keys);
  return print_json(out);
}

// Fetches through resolve_stream_length, so a stream's data length is already settled when it is
// printed. One call answers for all three outcomes, and its kind tells which part of the result to
// read.
int run_object(const std::string& path, std::uint32_t number, std::uint16_t generation) {
  auto document = open_strict_document(path);
  if (!document) return fail_strict(document.error());
  StrictDocument& doc = **document;
  auto read = resolve_stream_length(doc, number, generation);
  if (!read) return fail_strict(read.error());
  platform::json::Json out = platform::json::Json::object();
  out["object"] = ObjRef{number, generation}.text();
  switch (read->kind) {
    // A missing object isn't a refusal: PDF treats a reference to an undefined object as null, so
    // the report says found false with the value "null" and goes out through print_json like the
    // others.
    case StreamReadResult::Kind::Absent:
      out["found"] = false;
      out["value"] = "null";
      break;
    case StreamReadResult::Kind::NotAStream:
      out["found"] = true;
      out["location"] = location_json(read->object.location);
      out["value"] = to_pdf_text(*read->object.value);
      break;
    case StreamReadResult::Kind::Stream: {
      // For a stream the location and the dictionary are taken from the object inside the stream
      // record, not from read->object, which is the one used for a plain object.
      const StreamObject& s = read->stream;
      out["found"] = true;
      out["location"] = location_json(s.object.location);
      out["value"] = to_pdf_text(*s.object.value);
      platform::json::Json filters = platform::json::Json::array();
      for (const auto& f : s.filters) filters.push_back(bytes_text(f));
      platform::json::Json stream = platform::json::Json::object();
      stream["data_offset"] = s.data_offset;
      stream["data_length"] = s.data_length;
      stream["filters"] = std::move(filters);
      out["stream"] = std::move(stream);
      break;
    }
  }
  return print_json(out);
}

// Prints one record per page in the order of the tree. The whole tree is read first, so one page
// that the reader refuses leaves no list of the pages before it.
int run_pages(const std::string& path) {
  auto document = open_strict_document(path);
  if (!document) return fail_strict(document.error());
  auto tree = read_page_tree(**document);
  if (!tree) return fail_strict(tree.error());
  platform::json::Json pages = platform::json::Json::array();
  for (const PageRecord& page : tree->pages) {
    platform::json::Json contents = platform::json::Json::array();
    for (const auto& c : page.contents) contents.push_back(c.text());
    platform::json::Json p = platform::json::Json::object();
    // The index counts from 0 and the printed number from 1, so this number can be handed to
    // `strict scan --page` as it stands.
    p["page"] = page.index + 1;
    p["object"] = page.page.text();
    p["media_box"] = box_json(page.media_box);
    p["crop_box"] = box_json(page.crop_box);
    p["trim_box"] = box_json(page.trim_box);
    p["bleed_box"] = box_json(page.bleed_box);
    p["rotate"] = page.rotate;
    p["user_unit"] = page.user_unit;
    p["contents"] = std::move(contents);
    p["contents_form"] = std::string(contents_form_name(page.contents_form));
    pages.push_back(std::move(p));
  }
  platform::json::Json out = platform::json::Json::object();
  out["page_count"] = tree->pages.size();
  out["pages"] = std::move(pages);
  return print_json(out);
}

// Needs the page tree before the scan, both to know how many pages there are and to get the record
// that scan_page_content works on.
int run_scan(const std::string& path, std::uint64_t page_number) {
  auto document = open_strict_document(path);
  if (!document) return fail_strict(document.error());
  auto tree = read_page_tree(**document);
  if (!tree) return fail_strict(tree.error());
  // Has to come before the subtraction below: the number is unsigned, so page 0 would wrap round
  // to a huge index. In a file of 3 pages, 3 passes and reads index 2, while 0 and 4 are refused.
  if (page_number < 1 || page_number > tree->pages.size()) {
    return fail_with(cli_error("page-range", "page " + std::to_string(page_number) +
                                                 " is not in the document (" +
                                                 std::to_string(tree->pages.size()) + " pages)"));
  }
  ContentBudgets budgets;
  auto scan = scan_page_content(**document, tree->pages[page_number - 1], budgets);
  if (!scan) return fail_strict(scan.error());
  platform::json::Json plan = platform::json::Json::object();
  plan["closing_lines"] = scan->plan.closing_lines;
  plan["u"] = scan->plan.u;
  plan["p"] = scan->plan.p;
  platform::json::Json out = platform::json::Json::object();
  out["page"] = page_number;
  out["checked"] = scan->checked;
  // The scan may hold no result. The key is then null, and "checked" is still printed beside it.
  out["scan"] = scan->result ? scan->result->to_json() : platform::json::Json(nullptr);
  // Broken content isn't treated as a refusal here. A scan that ran but met an error puts it under
  // "error" in the normal report, on standard output; only a failed scan_page_content goes through
  // fail_strict. The error is derived from the result, so without a result it stays null.
  std::optional<StrictError> broken;
  if (scan->result) broken = broken_content_error(*scan->result);
  out["error"] = broken ? broken->to_json() : platform::json::Json(nullptr);
  out["plan"] = std::move(plan);
  return print_json(out);
}

// An order of nullopt means that no --order was given. The report itself is built by the
// serializer from tunsel-cli, so its keys aren't chosen here.
int run_inspect(const std::string& path, const std::optional<SizeMm>& order) {
  auto inspection = inspect_file(path, order);
  if (!inspection) return fail_strict(inspection.error());
  return print_json(cli::serialize_grommet_inspect_report(inspection->report));
}

// Picks the command by its name and its exact number of arguments together. A known action with a
// wrong count matches no branch and falls through to the usage error at the end, the same as an
// unknown action.
int run(std::span<const std::string> args) {
  const auto usage = [] {
    return fail_with(
        invalid_option("usage: tunsel-dev strict open|object|pages|scan|inspect FILE ...",
                       "run `tunsel-dev strict --help`"));
  };
  // Guards the two references below: every action needs at least its own name and a file.
  if (args.size() < 2) return usage();
  const std::string& action = args[0];
  const std::string& path = args[1];
  if (action == "open" && args.size() == 2) return run_open(path);
  if (action == "pages" && args.size() == 2) return run_pages(path);
  if (action == "object" && (args.size() == 3 || args.size() == 4)) {
    const auto number = parse_number<std::uint32_t>(args[2]);
    // Keeps a missing GEN apart from a bad one. With three arguments the generation is 0; with
    // four, a text such as "x" gives an empty optional and the check below refuses it.
    const auto generation =
        args.size() == 4 ? parse_number<std::uint16_t>(args[3]) : std::optional<std::uint16_t>(0);
    // Both values are tested before either is dereferenced, and one message covers both, so it
    // doesn't say which of them was wrong.
    if (!number || !generation)
      return fail_with(invalid_option("NUM and GEN must be non-negative integers"));
    return run_object(path, *number, *generation);
  }
  if (action == "inspect" && args.size() == 2) return run_inspect(path, std::nullopt);
  if (action == "inspect" && args.size() == 4 && args[2] == "--order") {
    // The optional is passed on whole once it is known to be filled, since run_inspect takes the
    // same type for "no order".
    const auto order = parse_order_size(args[3]);
    if (!order) return fail_with(invalid_option("--order needs WxH in millimetres"));
    return run_inspect(path, order);
  }
  // The option is accepted only after the file, at this fixed place. Only the form of the number
  // is checked here; whether the page exists is settled in run_scan, so "0" passes this test and
  // is refused there as page-range.
  if (action == "scan" && args.size() == 4 && args[2] == "--page") {
    const auto page = parse_number<std::uint64_t>(args[3]);
    if (!page) return fail_with(invalid_option("--page needs a page number"));
    return run_scan(path, *page);
  }
  return usage();
}

// Nothing in the file calls run by name: this namespace-scope object is constructed during static
// initialisation and carries the name, summary, help text and function of the command.
const CommandRegistration registration(Command{
    "strict", "read a PDF with the strict reader",
    "usage:\n"
    "  tunsel-dev strict open FILE               header, startxref and cross-reference facts\n"
    "  tunsel-dev strict object FILE NUM [GEN]   one object as the strict reader fetches it\n"
    "  tunsel-dev strict pages FILE              page count, boxes, rotation, user unit, contents\n"
    "  tunsel-dev strict scan FILE --page N      the content scan of page N\n"
    "  tunsel-dev strict inspect FILE [--order WxH]  the grommet inspection (camelCase keys)\n"
    "A refusal prints {\"kind\", \"message\", \"details\"} on standard error and exits with 1.\n",
    run});

}  // namespace
}  // namespace tunsel::dev
