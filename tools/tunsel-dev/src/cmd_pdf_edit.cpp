// `tunsel-dev pdf-edit ACTION ...`: roundtrip, normalize, boxes and labels over the PDF edit
// core, each printing a small JSON record or the error record of the edit.
#include "cmd_pdf_edit.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

#include "cmd_pdf_edit_input.h"
#include "command.h"
#include "output.h"
#include "platform/json/box_object.h"
#include "platform/json/writer.h"
#include "platform/pdf/warning_sink.h"
#include "tunsel-pdf/edit/color_labels.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel-pdf/edit/normalize.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit/placed_content_bounds.h"

namespace tunsel::dev {
namespace {

using platform::json::Json;
using platform::pdf::EditDocument;
using platform::pdf::ObjectId;

// Saves the edited document to `out` and prints its page count (and the file's size).
int save_and_print(EditDocument& doc, const std::string& out, bool with_size) {
  // Counted on the document in memory before it is saved, not by reading the output back.
  const std::size_t pages = pdf::collect_page_ids(doc).size();
  auto saved = pdf::save_pdf_for_edit(doc);
  if (!saved) return fail_with(edit_error(saved.error()));
  // write_output returns an error when it fails and nothing when it succeeds, the reverse of the
  // std::expected results around it. The report is printed only after the write, so a printed page
  // count means OUT was written.
  if (auto bad = write_output(out, *saved)) return fail_with(*bad);
  Json report = Json::object();
  report["page_count"] = pages;
  if (with_size) report["bytes"] = saved->size();
  return print_json(report);
}

// Writes an indirect reference in PDF syntax: object 12 of generation 0 becomes "12 0 R".
std::string reference_text(ObjectId id) {
  return std::to_string(id.number) + " " + std::to_string(id.generation) + " R";
}

}  // namespace

int run_pdf_edit_roundtrip(std::span<const std::string> args) {
  if (args.size() != 2) return fail_with(invalid_option("roundtrip takes IN OUT"));
  // Checked before the input is read, so an unusable OUT is refused without the cost of loading
  // and saving.
  if (auto bad = check_output(args[0], args[1])) return fail_with(*bad);
  auto bytes = read_edit_input(args[0]);
  if (!bytes) return fail_with(bytes.error());
  auto doc = pdf::load_pdf_for_edit(*bytes);
  if (!doc) return fail_with(edit_error(doc.error()));
  // The size is that of the saved buffer, which can differ from the input's because the file is
  // written anew.
  return save_and_print(*doc, args[1], /*with_size=*/true);
}

int run_pdf_edit_normalize(std::span<const std::string> args) {
  if (args.size() != 2) return fail_with(invalid_option("normalize takes IN OUT"));
  if (auto bad = check_output(args[0], args[1])) return fail_with(*bad);
  auto bytes = read_edit_input(args[0]);
  if (!bytes) return fail_with(bytes.error());
  auto doc = pdf::normalize_source_pages(*bytes);
  // normalize_source_pages gives its error as plain text without a code, so every failure here is
  // reported as invalid-pdf. The save that follows still reports the edit's own codes.
  if (!doc) return fail_with(cli_error("invalid-pdf", doc.error()));
  return save_and_print(*doc, args[1], /*with_size=*/false);
}

namespace {

// The page counts from 1, and 0 only means that none has been read yet. The kinds keep the order
// in which they were listed, and that order is handed on to page_box.
struct BoxesArgs {
  std::string file;
  std::size_t page = 0;
  std::vector<pdf::PageBoxKind> kinds{pdf::PageBoxKind::MediaBox, pdf::PageBoxKind::CropBox};
};

// Compares with the same keys that are printed as "kind", so input and output share one spelling.
// The match is exact and case-sensitive: "mediabox" finds nothing.
std::optional<pdf::PageBoxKind> kind_named(std::string_view name) {
  for (auto kind :
       {pdf::PageBoxKind::MediaBox, pdf::PageBoxKind::CropBox, pdf::PageBoxKind::BleedBox,
        pdf::PageBoxKind::TrimBox, pdf::PageBoxKind::ArtBox}) {
    if (pdf::page_box_key(kind) == name) return kind;
  }
  return std::nullopt;
}

// Checks only the form of the arguments. Whether the page exists is left to run_pdf_edit_boxes,
// which has the document.
std::expected<BoxesArgs, cli::CliError> parse_boxes(std::span<const std::string> args) {
  BoxesArgs out;
  bool have_page = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Option values are taken whole, even when they begin with "-".
    if (arg == "--page" || arg == "--kinds") {
      if (i + 1 >= args.size()) return std::unexpected(invalid_option(arg + " needs a value"));
      const std::string& value = args[++i];
      if (arg == "--page") {
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out.page);
        // from_chars accepts no sign or leading space for an unsigned type, so "-1" fails at once;
        // "3x" parses 3 but leaves `end` short of the end; a number too large sets `ec`. A plain 0
        // passes here.
        if (ec != std::errc() || end != value.data() + value.size()) {
          return std::unexpected(invalid_option("--page takes a page number: " + value));
        }
        have_page = true;
      } else {
        // A given list replaces the default pair, and a second --kinds replaces the first.
        out.kinds.clear();
        std::string_view rest = value;
        while (true) {
          const std::size_t comma = rest.find(',');
          // Without a comma left, `comma` is npos and substr takes the whole rest, so the last
          // name needs no special case. "TrimBox,ArtBox" gives a comma at 7, then "TrimBox"; 8
          // characters are removed and "ArtBox" ends the loop.
          auto kind = kind_named(rest.substr(0, comma));
          if (!kind) return std::unexpected(invalid_option("unknown page box kind in " + value));
          out.kinds.push_back(*kind);
          if (comma == std::string_view::npos) break;
          rest.remove_prefix(comma + 1);
        }
      }
    } else if (out.file.empty()) {
      out.file = arg;
    } else {
      return std::unexpected(invalid_option("unexpected argument: " + arg));
    }
  }
  // have_page is needed beside out.page because a typed 0 would otherwise look like a missing
  // option.
  if (out.file.empty() || !have_page) {
    return std::unexpected(invalid_option("boxes takes IN --page N [--kinds K1,K2]"));
  }
  return out;
}

// Gives two opposite corners, unlike "page_box" and "placed_content_bounds", which give an origin
// with width and height.
Json corners(const Rect& r) { return Json::array({r.x0, r.y0, r.x1, r.y1}); }

}  // namespace

// Once the page is found, three separate readings follow. One that fails fills its own section
// with a message or null and leaves the others to run, so the report still prints.
int run_pdf_edit_boxes(std::span<const std::string> args) {
  auto parsed = parse_boxes(args);
  if (!parsed) return fail_with(parsed.error());
  auto bytes = read_edit_input(parsed->file);
  if (!bytes) return fail_with(bytes.error());
  auto doc = pdf::load_pdf_for_edit(*bytes);
  if (!doc) return fail_with(edit_error(doc.error()));
  const auto pages = pdf::collect_page_ids(*doc);
  const std::size_t requested[] = {parsed->page};
  auto selected = pdf::select_pages(requested, pages.size());
  // Has to come before the lookup below, which indexes with page - 1: 0 would wrap round and a
  // number past the count would read beyond the vector.
  if (!selected) return fail_with(edit_error(selected.error()));
  const ObjectId page = pages[parsed->page - 1];

  Json out = Json::object();
  out["page"] = parsed->page;
  Json box = Json::object();
  // found->first tells which of the requested kinds supplied the rectangle.
  if (auto found = pdf::page_box(*doc, page, parsed->kinds)) {
    box["kind"] = std::string(pdf::page_box_key(found->first));
    box["x"] = found->second.x;
    box["y"] = found->second.y;
    box["width"] = found->second.width;
    box["height"] = found->second.height;
  } else {
    box["message"] = found.error();
  }
  out["page_box"] = std::move(box);
  Json geometry = Json::object();
  if (auto boxes = pdf::read_page_boxes(*doc, page)) {
    geometry["media"] = corners(boxes->media);
    geometry["crop"] = corners(boxes->crop);
    geometry["trim"] = corners(boxes->trim);
    // The bleed box is optional even when the other boxes were read, and null marks its absence.
    geometry["bleed"] = boxes->bleed ? corners(*boxes->bleed) : Json(nullptr);
    geometry["user_unit"] = boxes->user_unit;
    geometry["rotate"] = boxes->rotate;
  } else {
    geometry["code"] = boxes.error().code;
    geometry["message"] = boxes.error().message;
  }
  out["page_boxes"] = std::move(geometry);
  // The bounds are held as corners, so x from 10 to 110 is printed as x 10 and width 100.
  if (auto placed = pdf::placed_content_bounds(*doc, page)) {
    out["placed_content_bounds"] = platform::json::box_object(
        placed->x0, placed->y0, placed->x1 - placed->x0, placed->y1 - placed->y0);
  } else {
    out["placed_content_bounds"] = nullptr;
  }
  return print_json(out);
}

int run_pdf_edit_labels(std::span<const std::string> args) {
  if (args.size() != 1) return fail_with(invalid_option("labels takes IN"));
  auto bytes = read_edit_input(args[0]);
  if (!bytes) return fail_with(bytes.error());
  auto doc = pdf::load_pdf_for_edit(*bytes);
  if (!doc) return fail_with(edit_error(doc.error()));
  Json out = Json::object();
  // Only the presence of a profile is reported, hence the comparison with nullptr.
  out["cmyk_output_intent"] = pdf::output_intent_profile(*doc) != nullptr;
  Json images = Json::array();
  // Goes through the document's objects rather than its pages, so an image is listed once however
  // many pages draw it.
  for (ObjectId id : doc->object_ids()) {
    platform::pdf::Object object = doc->reference(id);
    // The stream test comes first, so Subtype is looked up on streams alone. Image XObjects carry
    // the name Image there.
    if (!object.is_stream() || !object.get("Subtype").is_name("Image")) continue;
    Json entry = Json::object();
    entry["object"] = reference_text(id);
    entry["color"] = pdf::image_color_label(*doc, object);
    images.push_back(std::move(entry));
  }
  out["images"] = std::move(images);
  Json groups = Json::array();
  for (ObjectId id : pdf::soft_mask_group_ids(*doc)) groups.push_back(reference_text(id));
  out["soft_mask_groups"] = std::move(groups);
  return print_json(out);
}

namespace {

// Pairs the word typed after pdf-edit with its function, which returns the exit status.
struct Action {
  std::string_view name;
  int (*run)(std::span<const std::string> args);
};

// The content action is defined in cmd_pdf_edit_content.cpp and reaches this table through the
// header. A new action needs a row here and its lines in the usage text below.
constexpr Action kActions[] = {
    {"roundtrip", run_pdf_edit_roundtrip}, {"normalize", run_pdf_edit_normalize},
    {"boxes", run_pdf_edit_boxes},         {"labels", run_pdf_edit_labels},
    {"content", run_pdf_edit_content},
};

int run(std::span<const std::string> args) {
  if (args.empty()) return fail_with(invalid_option("pdf-edit needs an ACTION"));
  // Set up before the dispatch so that one sink covers the whole action, whichever it is; both
  // objects live until the action has returned.
  platform::pdf::CollectingWarningSink sink;
  platform::pdf::ScopedWarningSink scope(sink);
  for (const Action& action : kActions) {
    // The action's name is cut off, so each function counts its own arguments from 0: "roundtrip
    // a.pdf b.pdf" arrives as two words.
    if (args[0] == action.name) return action.run(args.subspan(1));
  }
  return fail_with(invalid_option("unknown pdf-edit action: " + args[0]));
}

const CommandRegistration registration{Command{
    "pdf-edit", "the PDF edit core: roundtrip, normalize, content, boxes, labels",
    "usage: tunsel-dev pdf-edit ACTION ...\n\n"
    "  roundtrip IN OUT   load and save again; prints {\"page_count\", \"bytes\"}\n"
    "  normalize IN OUT   pages made upright at unit scale, then saved; prints {\"page_count\"}\n"
    "  content IN --page N\n"
    "                     the page's content gathered, tokenized and encoded again; prints\n"
    "                     {\"page\", \"operations\", \"content\"}\n"
    "  boxes IN --page N [--kinds MediaBox,CropBox]\n"
    "                     prints {\"page\", \"page_box\": {\"kind\", \"x\", \"y\", \"width\",\n"
    "                     \"height\"} or {\"message\"}, \"page_boxes\": {\"media\", \"crop\",\n"
    "                     \"trim\", \"bleed\", \"user_unit\", \"rotate\"} or {\"code\",\n"
    "                     \"message\"}, \"placed_content_bounds\"}\n"
    "  labels IN          prints {\"cmyk_output_intent\", \"images\": [{\"object\", \"color\"}],\n"
    "                     \"soft_mask_groups\": [\"n g R\", ...]}\n\n"
    "OUT must be a new file: naming the input gives same-file, an existing file output-exists.\n"
    "Errors: the edit's own codes (invalid-pdf, encrypted, no-pages, page-range, write-failed,\n"
    "unsupported-content), file-not-found, read-failed, invalid-option.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
