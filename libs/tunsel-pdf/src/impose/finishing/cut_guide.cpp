/*
 * Turns a finished layout and its cutting plan into a PDF for the machine operator. The first page
 * is a map at the size of the sheet, drawn by map_content from the slots, blocks and guillotine
 * cuts; the A4 pages after it carry the text that cut_guide_lines returns. The drawing helpers
 * take millimetres from the top left corner and append PDF operators in points from the bottom
 * left. write_cut_guide collects the page contents first and then builds the PDF objects around
 * them, while build_cut_guide gives the same bytes with the error in the imposition error type.
 */
#include "tunsel-pdf/impose/cut_guide.h"

#include <algorithm>

#include <fmt/format.h>

#include "../writer/pdf_objects.h"
#include "platform/pdf/edit_document.h"
#include "platform/text/number_form.h"

namespace tunsel::pdf::impose {

using namespace detail;
using platform::pdf::StreamBytes;

namespace {

// PDF space has 72 points to the inch, so 210 mm becomes about 595.28 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kA4WidthMm = 210, kA4HeightMm = 297;

// Content numbers: the shortest decimal that reads back as the same double, never with an
// exponent.
using platform::text::shortest_decimal;

// Backslashes go first: done last, they would also double the ones just placed before the
// brackets, and the bracket would end the PDF string early.
std::string escaped(std::string_view text) {
  return replace_char(replace_char(replace_char(text, '\\', "\\\\"), '(', "\\("), ')', "\\)");
}

// Places the baseline at y_mm below the top edge. On a 297 mm page y = 3 becomes 294 mm, about
// 833.39 points from the bottom. The font name F1 has to match the key in the page resources built
// by write_cut_guide.
void text_line(std::string& content, double x_mm, double y_mm, double page_height_mm, double size,
               std::string_view text) {
  content += fmt::format("0 0 0 1 k BT /F1 {} Tf 1 0 0 1 {} {} Tm ({}) Tj ET\n",
                         shortest_decimal(size), shortest_decimal(x_mm * kPointsPerMm),
                         shortest_decimal((page_height_mm - y_mm) * kPointsPerMm), escaped(text));
}

// The re operator starts from the lower left corner, so the height is subtracted as well as the
// top: on a 297 mm page a box 50 mm high at top 10 starts at 237 mm.
void rectangle(std::string& content, double x_mm, double top_mm, double w_mm, double h_mm,
               double page_height_mm) {
  content +=
      fmt::format("{} {} {} {} re S\n", shortest_decimal(x_mm * kPointsPerMm),
                  shortest_decimal((page_height_mm - top_mm - h_mm) * kPointsPerMm),
                  shortest_decimal(w_mm * kPointsPerMm), shortest_decimal(h_mm * kPointsPerMm));
}

void line(std::string& content, double x1, double y1, double x2, double y2, double page_height_mm) {
  content += fmt::format("{} {} m {} {} l S\n", shortest_decimal(x1 * kPointsPerMm),
                         shortest_decimal((page_height_mm - y1) * kPointsPerMm),
                         shortest_decimal(x2 * kPointsPerMm),
                         shortest_decimal((page_height_mm - y2) * kPointsPerMm));
}

// Each style sets colour, line width and dash together, because these stay in force in a content
// stream until changed. Without the empty dash array, a block drawn after guillotine lines would
// come out dashed.
constexpr const char* kSlotStyle = "0 0 0 0.3 K 0.3 w [] 0 d\n";
constexpr const char* kBlockStyle = "1 0.4 0 0 K 0.8 w [] 0 d\n";
constexpr const char* kGuillotineStyle = "0 1 1 0 K 0.5 w [3 2] 0 d\n";

std::string mode_title(Mode mode) {
  return mode == Mode::AerocutOnly ? "AeroCut-only" : "AeroCut + guillotine";
}

// Slots are drawn first and blocks with their cuts after them, so the cutting lines lie on top of
// the grey trim boxes.
std::string map_content(const Layout& layout, const Plan& plan) {
  const double h = plan.sheet_mm[1];
  std::string content;
  text_line(content, 5, 3, h, 7,
            fmt::format("CUT GUIDE / {} / FEED TOP / {} finished positions / map at actual size",
                        mode_title(plan.mode), plan.capacity));
  text_line(content, 5, 6.5, h, 7,
            "Blue: AeroCut blocks. Red dashed: guillotine. Grey: final trim. Numbers identify "
            "slot positions.");
  const double iw = layout.item_mm[0], ih = layout.item_mm[1];
  for (const Slot& slot : layout.slots) {
    content += kSlotStyle;
    rectangle(content, slot.x_mm, slot.y_mm, iw, ih, h);
    // Items under 5 mm in either direction stay unnumbered, as the figure would not fit inside
    // them. The printed number counts from 1, the slot index from 0.
    if (iw >= 5 && ih >= 5) {
      text_line(content, slot.x_mm + 1, slot.y_mm + 3, h, 6, std::to_string(slot.index + 1));
    }
  }
  for (const Block& block : plan.blocks) {
    content += kBlockStyle;
    rectangle(content, block.x_mm, block.y_mm, block.width_mm, block.height_mm, h);
    content += kGuillotineStyle;
    // Blocks with the same columns and rows share one set of cuts, so the set is looked up by that
    // pair and not by position.
    auto cuts =
        std::find_if(plan.guillotine.begin(), plan.guillotine.end(), [&](const GuillotineCuts& g) {
          return g.columns == block.columns && g.rows == block.rows;
        });
    // A block holding a single item has no set in the plan, so its outline is all there is to
    // draw.
    if (cuts == plan.guillotine.end()) continue;
    // Cut positions are measured from the block's own corner, so the block's place on the sheet is
    // added.
    for (double x : cuts->x_cuts_mm) {
      line(content, block.x_mm + x, block.y_mm, block.x_mm + x, block.y_mm + block.height_mm, h);
    }
    for (double y : cuts->y_cuts_mm) {
      line(content, block.x_mm, block.y_mm + y, block.x_mm + block.width_mm, block.y_mm + y, h);
    }
  }
  return content;
}

// Text for people gets two fixed decimals, unlike the coordinates in the page content, which keep
// full precision.
std::string two(double value) { return platform::text::fixed_decimal(value, 2); }

std::string joined(std::span<const double> values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += two(values[i]);
  }
  return out;
}

}  // namespace

// Works in one pass and does not look at the replacement again, so a replacement may contain the
// character it stands for, as the doubled backslash does.
std::string replace_char(std::string_view text, char character, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == character) {
      out += replacement;
    } else {
      out += c;
    }
  }
  return out;
}

// Returns one string for each printed line, in print order, and wraps nothing, so long lists are
// split here. Empty strings become blank rows and count towards the lines of a page.
std::vector<std::string> cut_guide_lines(const Layout& layout, const Plan& plan) {
  std::vector<std::string> lines;
  const auto add = [&](std::string text) { lines.push_back(std::move(text)); };
  add("AEROCUT X CUT GUIDE - " + mode_title(plan.mode));
  add(fmt::format("Stock: {} x {} mm. Top edge feeds first. Print production sheets at 100%.",
                  two(plan.sheet_mm[0]), two(plan.sheet_mm[1])));
  add(fmt::format("Final item on sheet: {} x {} mm. {} columns x {} rows = {} positions.",
                  two(layout.item_mm[0]), two(layout.item_mm[1]), layout.columns, layout.rows,
                  plan.capacity));
  add(fmt::format(
      "{} physical sheet(s), {} occupied pieces. Capacity includes blank last-sheet slots.",
      plan.filled_per_physical_sheet.size(), plan.total_pieces));
  add(fmt::format(
      "Trim-area yield: {:.1f}%. Waste (incl. bleed/gutters): {:.0f} square mm per full sheet.",
      plan.utilization_percent, plan.waste_mm2));
  add("");
  add("1. PROGRAM THE AEROCUT WITH THESE CUSTOM SETTINGS");
  add("Coordinates below are mm from the ORIGINAL top-left sheet edge, viewed on the front.");
  // The slitter gutter is fixed text here and has to agree with kSlitterGap in plan.cpp; the
  // crosscut gutter comes from the plan.
  add(fmt::format("Slitter gutter: 7.00 mm. Crosscut gutter: {} mm. {} block rows.",
                  two(plan.crosscut_gap_mm), plan.block_rows));
  for (std::size_t k = 0; k < plan.slitter_trims_mm.size(); ++k) {
    // Left and right are both measured from the left sheet edge, so the lane width is their
    // difference.
    const auto& [l, r] = plan.slitter_trims_mm[k];
    const std::uint64_t items = k < plan.lane_items.size() ? plan.lane_items[k] : 0;
    add(fmt::format("Lane {}: left {}, right {}, width {}; {} item column(s).", k + 1, two(l),
                    two(r), two(r - l), items));
  }
  add("Zero side trim means the margin slitter does not cut that sheet edge.");
  const std::span<const double> crosscuts(plan.crosscuts_mm);
  // Seven positions fit on a line: 16 positions give lines of 7, 7 and 2, the later ones marked as
  // continued. The min keeps the last slice within the list.
  for (std::size_t i = 0; i < crosscuts.size(); i += 7) {
    add(fmt::format("Crosscut positions{}: {}", i == 0 ? "" : " (continued)",
                    joined(crosscuts.subspan(i, std::min<std::size_t>(7, crosscuts.size() - i)))));
  }
  if (plan.cut_mark_enabled) {
    const Box& m = plan.cut_mark_mm;
    add(fmt::format("Sensor mark: left {}, top {}, size {} x {} mm. Fronts only.", two(m.x),
                    two(m.y), two(m.width), two(m.height)));
    add(fmt::format("Cut-mark Position (G): {} mm from the mark's leading edge to the first cut.",
                    two(plan.first_cut_from_mark_mm)));
  } else {
    add("Sensor mark: off. Disable cut-mark registration on the cutter.");
    add("Use the crosscut positions measured from the original sheet edge.");
  }
  // This is the plan's vertical origin, the same distance as the first crosscut position.
  add(fmt::format("Leading trim (E): {} mm from the original sheet edge.", two(plan.origin_mm[1])));
  add(fmt::format("Simple cut marks: {}. These are visual guides for manual cutting.",
                  layout.crop_marks ? "on" : "off"));
  add("No factory barcode is printed. Save matching custom machine settings before cutting.");
  add("");
  add("2. GUILLOTINE THE AEROCUT BLOCKS");
  // The plan lists no guillotine cuts when every block holds one item, and the section then
  // shrinks to the note at the end.
  if (!plan.guillotine.empty()) {
    add("Stack only identical block sizes/orientations. Mark and keep the top and left reference "
        "edges.");
    add("Cut X positions from largest to smallest, measured from the ORIGINAL left edge.");
    add("Then turn the strips and cut Y positions largest first, measured from the ORIGINAL top "
        "edge.");
    add("Keep finished pieces and remove gutter strips. Two boundaries remove a nonzero gutter.");
    for (const GuillotineCuts& g : plan.guillotine) {
      add(fmt::format("Block {} x {}: {} x {} finished items.", two(g.block_width_mm),
                      two(g.block_height_mm), g.columns, g.rows));
      for (const auto& [axis, cuts] : {std::pair{"X", g.x_cuts_mm}, std::pair{"Y", g.y_cuts_mm}}) {
        // The plan lists cuts in rising order, so reading backwards gives the largest first. Cuts
        // at 90, 96, 186 and 192 print as 192, 186, 96, 90, and the reference edge stays on the
        // remaining stack until the last cut.
        std::vector<double> descending(cuts.rbegin(), cuts.rend());
        if (descending.empty()) {
          add(fmt::format("  {}: no cuts.", axis));
          continue;
        }
        const std::span<const double> all(descending);
        // Same splitting as for the crosscuts, with eight positions to a line.
        for (std::size_t i = 0; i < all.size(); i += 8) {
          add(fmt::format("  {}: {}", axis,
                          joined(all.subspan(i, std::min<std::size_t>(8, all.size() - i)))));
        }
      }
    }
    add(fmt::format(
        "{} extra program positions: X per block type, plus one strip Y program. Stack cycles "
        "vary.",
        plan.extra_cut_positions));
  } else {
    add("No additional cuts. Each AeroCut block is a finished item.");
  }
  add("");
  add(fmt::format("Requested bleed {} mm; minimum between items: X {}, Y {} mm.",
                  two(layout.bleed_mm), two(plan.minimum_bleed_between_items_mm[0]),
                  two(plan.minimum_bleed_between_items_mm[1])));
  add("Confirm settings and a physical cut proof before a production run.");
  return lines;
}

// A layout without a finishing plan gives the bare code FINISHING_NO_GUIDE; failures while
// building the PDF carry a readable prefix instead.
std::expected<std::vector<std::uint8_t>, std::string> write_cut_guide(const Layout& layout) {
  if (!layout.finishing) return std::unexpected(std::string("FINISHING_NO_GUIDE"));
  const Plan& plan = *layout.finishing;
  const auto fail = [](std::string_view message) {
    return std::unexpected(fmt::format("Failed to write cut guide: {}", message));
  };

  struct GuidePage {
    double width_mm, height_mm;
    std::string content;
  };
  // The map page takes the sheet's own size, so printed at 100% it can be laid over a production
  // sheet.
  std::vector<GuidePage> pages{{plan.sheet_mm[0], plan.sheet_mm[1], map_content(layout, plan)}};
  const std::vector<std::string> lines = cut_guide_lines(layout, plan);
  for (std::size_t first = 0; first < lines.size(); first += kGuideLinesPerPage) {
    GuidePage page{kA4WidthMm, kA4HeightMm, {}};
    // Rows start 12 mm from the top and are 5 mm apart, so row 10 sits at 62 mm. Row 57 would land
    // on the bottom edge at 297 mm, which bounds kGuideLinesPerPage.
    for (std::size_t n = 0; n < kGuideLinesPerPage && first + n < lines.size(); ++n) {
      text_line(page.content, 10, 12 + 5.0 * static_cast<double>(n), kA4HeightMm, 9,
                lines[first + n]);
    }
    pages.push_back(std::move(page));
  }

  auto created = new_reserved_document();
  if (!created) return fail(created.error());
  EditDocument doc = std::move(*created);
  // Each page must name its parent before the page tree can be written, so the tree uses an object
  // number set aside when the document was created.
  constexpr std::uint32_t kPagesNumber = kReservedNumber;
  // Helvetica is one of the standard PDF fonts, so no font file is embedded. One font object
  // serves all pages.
  auto font = pdf_dict(doc, {{"Type", pdf_name("Font")},
                             {"Subtype", pdf_name("Type1")},
                             {"BaseFont", pdf_name("Helvetica")}});
  if (!font) return fail(font.error());
  auto font_id = doc.add_object(*font);
  if (!font_id) return fail(font_id.error().message);
  Object kids = doc.new_array();
  for (const GuidePage& page : pages) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(page.content.data());
    auto stream =
        doc.add_stream(doc.new_dict(), std::span(data, page.content.size()), StreamBytes::Decoded);
    if (!stream) return fail(stream.error().message);
    auto f1 = pdf_dict(doc, {{"F1", doc.reference(*font_id)}});
    if (!f1) return fail(f1.error());
    auto resources = pdf_dict(doc, {{"Font", *f1}});
    if (!resources) return fail(resources.error());
    // The media box is in points, so the page size goes through the same factor as the drawing and
    // the map keeps its scale.
    auto dict = pdf_dict(doc, {{"Type", pdf_name("Page")},
                               {"Parent", doc.reference(ObjectId{kPagesNumber, 0})},
                               {"MediaBox", pdf_reals(doc, {0, 0, page.width_mm * kPointsPerMm,
                                                            page.height_mm * kPointsPerMm})},
                               {"Resources", *resources},
                               {"Contents", doc.reference(*stream)}});
    if (!dict) return fail(dict.error());
    auto page_id = doc.add_object(*dict);
    if (!page_id) return fail(page_id.error().message);
    (void)platform::pdf::push_item(kids, doc.reference(*page_id));
  }
  auto root = pdf_dict(doc, {{"Type", pdf_name("Pages")},
                             {"Count", pdf_int(static_cast<std::int64_t>(pages.size()))},
                             {"Kids", kids}});
  if (!root) return fail(root.error());
  // Fills the reserved number now that the list of pages is complete; until then the parent
  // references point at an object without content.
  if (auto set = doc.set_object(kPagesNumber, *root); !set) return fail(set.error().message);
  auto catalog = pdf_dict(
      doc, {{"Type", pdf_name("Catalog")}, {"Pages", doc.reference(ObjectId{kPagesNumber, 0})}});
  if (!catalog) return fail(catalog.error());
  auto catalog_id = doc.add_object(*catalog);
  if (!catalog_id) return fail(catalog_id.error().message);
  // A PDF reader starts from the trailer's Root entry, so the catalog has to be hooked in before
  // the document is written.
  if (auto set = put(doc.trailer(), "Root", doc.reference(*catalog_id)); !set) {
    return fail(set.error());
  }
  auto bytes = doc.write_whole();
  if (!bytes) return fail(bytes.error().message);
  return std::move(*bytes);
}

// Wraps the plain message or code from write_cut_guide for callers that work with ImpositionError.
std::expected<std::vector<std::uint8_t>, ImpositionError> build_cut_guide(const Layout& layout) {
  auto guide = write_cut_guide(layout);
  if (!guide) return std::unexpected(imposition_error_message(std::move(guide.error())));
  return std::move(*guide);
}

}  // namespace tunsel::pdf::impose
