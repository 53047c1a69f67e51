/*
 * Writes one side of an imposed sheet as a PDF page. Each filled slot becomes a clipped,
 * positioned draw of its form, and place_item reports where the item landed so that crop marks can
 * follow. Operations are painted in the order they are collected: items, crop marks, machine
 * marks, then the cut mark. The content stream and resources are added before the page that refers
 * to them. Names used in the content must match resource keys, so both sides use the same
 * conditions.
 */
#include "tunsel-pdf/impose/sheet_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "pdf_objects.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/impose/aerocut.h"

namespace tunsel::pdf::impose {

using namespace detail;
using platform::pdf::StreamBytes;

namespace {

// Machine epsilon of a double: only rounding noise counts as identity.
constexpr double kEpsilon = 2.220446049250313e-16;

// Half the gap between cell index and the next, so neighbours meet in the middle: a 4 mm gap
// allows each 2 mm, in points. A gap missing from the list counts as zero.
double half_gap_pt(const std::vector<double>& gaps_mm, std::uint64_t index) {
  return index < gaps_mm.size() ? gaps_mm[index] * kImposePointsPerMm / 2 : 0.0;
}

// The linear part of a PDF matrix, without translation; place_item adds the offsets that keep the
// item centred.
struct Turn {
  double a = 1, b = 0, c = 0, d = 1;
  bool identity() const {
    return std::abs(a - 1) <= kEpsilon && std::abs(b) <= kEpsilon && std::abs(c) <= kEpsilon &&
           std::abs(d - 1) <= kEpsilon;
  }
};

Turn back_turn(const ImpositionJob& job) {
  Turn t;
  const std::string rotation = job.back_page_rotation.value_or("");
  // A quarter turn anticlockwise, since (1, 0) maps to (0, 1). An absent or unknown rotation
  // leaves the identity.
  if (rotation == "ROTATION_90") t = {0, 1, -1, 0};
  if (rotation == "ROTATION_180") t = {-1, 0, 0, -1};
  if (rotation == "ROTATION_270") t = {0, -1, 1, 0};
  // 0 − v rather than −v: a zero stays a plain 0 in the content.
  if (job.mirror_back) {
    // Negating a and b flips the item left to right before the rotation is applied. A 180 degree
    // turn {-1, 0, 0, -1} thus becomes {1, 0, 0, -1}.
    t.a = 0.0 - t.a;
    t.b = 0.0 - t.b;
  }
  return t;
}

// The item operations of one slot, or nothing when it draws nothing.
std::optional<ItemPlacement> place_item(std::vector<ContentOperation>& ops,
                                        const SheetSideInput& in, const SlotPosition& slot,
                                        const PlacedForm& form, std::uint64_t index) {
  const ImpositionJob& job = *in.job;
  const double iw = job.item_width_pt, ih = job.item_height_pt;
  const double fw = form.width, fh = form.height;
  // Without a trim box, the item size centred on the form stands in for it.
  const Rect trim = form.trim_box.value_or(
      Rect{fw / 2 - iw / 2, fh / 2 - ih / 2, fw / 2 + iw / 2, fh / 2 + ih / 2});
  const Rect clip = item_clip_rect(job, fw, fh, trim, slot.column, slot.row);
  const double cw = clip.x1 - clip.x0, ch = clip.y1 - clip.y0;
  // Written as a negation so that NaN is rejected along with zero and negative sizes.
  if (!(cw > 0) || !(ch > 0)) return std::nullopt;

  // When set, the slot is mirrored across the sheet so that the back item lies behind its front.
  // Booklets are excluded from this.
  const bool aligned = in.back_side && job.front_back_alignment &&
                       job.layout != LayoutMode::Booklet && job.duplex_mode.has_value();
  double px = in.grid_origin.x_pt + slot.x_pt, py = in.grid_origin.y_pt + slot.y_pt;
  const std::string duplex = job.duplex_mode.value_or("");
  // On a sheet 800 wide, an item 200 wide at 50 moves to 800 - 50 - 200 = 550.
  if (aligned && duplex == "DUPLEX_LONG_EDGE") px = job.sheet_width_pt - px - iw;
  if (aligned && duplex == "DUPLEX_SHORT_EDGE") py = job.sheet_height_pt - py - ih;

  const double outer = job.bleed_type == BleedType::NoBleed ? 0.0 : job.bleed_pt;
  const std::uint64_t last_column = job.columns > 0 ? job.columns - 1 : 0;
  const std::uint64_t last_row = job.rows > 0 ? job.rows - 1 : 0;
  // How far artwork may reach past the item on each side: the bleed at the outside of the grid,
  // half the gap towards a neighbour.
  double left = slot.column == 0 ? outer : half_gap_pt(job.column_spacings_mm, slot.column - 1);
  double right =
      slot.column == last_column ? outer : half_gap_pt(job.column_spacings_mm, slot.column);
  double bottom = slot.row == 0 ? outer : half_gap_pt(job.row_spacings_mm, slot.row - 1);
  double top = slot.row == last_row ? outer : half_gap_pt(job.row_spacings_mm, slot.row);
  if (in.back_side && job.finishing_plan && job.front_back_alignment && job.duplex_mode) {
    // The allowances were chosen by slot column, but mirroring puts column 0 at the right, so its
    // outer bleed has to change sides too.
    if (duplex == "DUPLEX_LONG_EDGE") std::swap(left, right);
    if (duplex == "DUPLEX_SHORT_EDGE") std::swap(bottom, top);
  }

  const double scx = px + iw / 2, scy = py + ih / 2;
  const double tcx = (trim.x0 + trim.x1) / 2, tcy = (trim.y0 + trim.y1) / 2;
  // Where the clip's lower left corner lands once the trim centre sits on the slot centre. With a
  // clip of 0 to 120, a trim of 10 to 110 and a slot centre of 100, lx is 100 - 60 = 40 and ux is
  // 160.
  const double lx = scx - (tcx - clip.x0), ly = scy - (tcy - clip.y0);
  const double ux = lx + cw, uy = ly + ch;
  // The visible window is the overlap of the artwork with the item plus its allowances. In the
  // same example, an item starting at 50 with 3 allowed on the left is cut at 47, not at 40.
  double x0 = std::max(lx, px - left), y0 = std::max(ly, py - bottom);
  double x1 = std::min(ux, px + iw + right), y1 = std::min(uy, py + ih + top);
  // Without a finishing plan, outer edges are not held to the bleed width and show the artwork as
  // far as the clip reaches.
  if (job.bleed_type != BleedType::NoBleed && !job.finishing_plan) {
    if (slot.column == 0) x0 = lx;
    if (slot.row == 0) y0 = ly;
    if (slot.column == last_column) x1 = ux;
    if (slot.row == last_row) y1 = uy;
  }
  // The overlap can be empty even though the clip was not.
  if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) return std::nullopt;

  Affine m{1, 0, 0, 1, scx - tcx, scy - tcy};
  if (in.back_side) {
    const Turn t = back_turn(job);
    if (!t.identity()) {
      const double cx = (clip.x0 + clip.x1) / 2, cy = (clip.y0 + clip.y1) / 2;
      const double mx = lx + cw / 2, my = ly + ch / 2;
      // The offsets send the clip centre to the point where it would lie unturned, so the artwork
      // turns in place. For a half turn with cx 60 and mx 100, e is 160 and x 60 maps back to 100.
      m = {t.a, t.b, t.c, t.d, mx - (t.a * cx + t.c * cy), my - (t.b * cx + t.d * cy)};
    }
  }
  if (job.layout == LayoutMode::Booklet && slot.row == 1 &&
      (job.binding_edge == "TOP" || job.binding_edge == "BOTTOM")) {
    // Adds a half turn about the slot centre: each coordinate p becomes twice the centre minus p,
    // so with a centre of 100 a point at 40 goes to 160.
    m = {0.0 - m.a, 0.0 - m.b, 0.0 - m.c, 0.0 - m.d, 2 * scx - m.e, 2 * scy - m.f};
  }
  ops.push_back(op("q"));
  // The clip window is in sheet coordinates, so it has to come before the matrix; after it, the
  // window would move and turn with the item.
  ops.push_back(op("re", {x0, y0, x1 - x0, y1 - y0}));
  ops.push_back(op("W"));
  // Ends the path without painting it; W takes effect only with such an operator.
  ops.push_back(op("n"));
  ops.push_back(op_matrix(m));
  // The number is the form's index, not the slot's, and must give the same name that
  // write_imposed_sheet registers.
  ops.push_back(op_do("Fm" + std::to_string(index)));
  ops.push_back(op("Q"));

  // Reports the item's own box, not the visible window, because crop marks are measured from it.
  ItemPlacement placed{slot.column, slot.row, px, py, px + iw, py + ih};
  // Grid position as it lies on the sheet after mirroring. In three columns, slot column 0 becomes
  // 2, so draw_crop_marks still finds the true outer edges.
  if (aligned && duplex == "DUPLEX_LONG_EDGE") placed.column = last_column - slot.column;
  if (aligned && duplex == "DUPLEX_SHORT_EDGE") placed.row = last_row - slot.row;
  return placed;
}

// Draws all marks twice: first 1.5 wide in white or no ink, then 0.5 wide in the mark colour. That
// leaves a light border of 0.5 on each side, which keeps marks readable over artwork. The wide
// pass has to finish first, or a later border could cover a finished mark.
void draw_crop_mark_passes(std::vector<ContentOperation>& ops, const ImpositionJob& job,
                           std::span<const ItemPlacement> items, bool registration) {
  ops.push_back(op("q"));
  ops.push_back(op("w", {1.5}));
  if (registration) {
    ops.push_back(op("K", {0, 0, 0, 0}));
  } else {
    ops.push_back(op("RG", {1, 1, 1}));
  }
  draw_crop_marks(ops, job, items);
  ops.push_back(op("w", {0.5}));
  if (registration) {
    // Needs the ColorSpace resource of this name, which the page gets only when crop marks and
    // registration are both on.
    ops.push_back({"CS", {content_name("Registration")}});
    ops.push_back(op("SCN", {1}));
  } else {
    ops.push_back(op("RG", {0, 0, 0}));
  }
  draw_crop_marks(ops, job, items);
  ops.push_back(op("Q"));
}

ContentOperation cmyk_fill(int c, int m, int y, int k) {
  return {"k", {content_int(c), content_int(m), content_int(y), content_int(k)}};
}

void draw_aerocut_marks(std::vector<ContentOperation>& ops, const ImpositionJob& job,
                        const MachineLayout& machine) {
  const double h = job.sheet_height_pt;
  const auto& bar = machine.barcode_mm;
  const auto& mark = machine.registration_mark_mm;
  const double quiet = machine.quiet_zone_mm;
  ops.push_back(op("q"));
  ops.push_back(cmyk_fill(0, 0, 0, 0));
  // Clears a light background for the barcode, with the quiet zone added to the left and right
  // only.
  fill_rect(h, ops, bar.x - quiet, bar.y, bar.width + 2 * quiet, bar.height);
  fill_rect(h, ops, mark.x, mark.y, mark.width, mark.height);
  ops.push_back(cmyk_fill(0, 0, 0, 1));
  fill_rect(h, ops, mark.x, mark.y, mark.width, mark.height);
  const std::vector<std::uint8_t> modules = encode_aerocut_barcode(machine.barcode);
  // An empty result leaves the bars out and also avoids dividing by zero below.
  if (!modules.empty()) {
    const double module = bar.width / static_cast<double>(modules.size());
    for (std::size_t j = 0; j < modules.size();) {
      if (modules[j] == 0) {
        ++j;
        continue;
      }
      // Joins neighbouring dark modules into one rectangle, so no hairline can show between them.
      // Modules 1, 1, 0, 1 give one bar two modules wide and one a single module wide.
      std::size_t k = j;
      while (k < modules.size() && modules[k] != 0) ++k;
      fill_rect(h, ops, bar.x + static_cast<double>(j) * module, bar.y,
                static_cast<double>(k - j) * module, bar.height);
      j = k;
    }
  }
  const auto text = [](std::string bytes) {
    return ContentObject{ContentString{std::move(bytes), StringForm::Literal}};
  };
  // Tm replaces the text matrix outright, so the second label is placed on the sheet and not
  // relative to the first.
  const auto tm = [](double x, double y) {
    return ContentOperation{
        "Tm",
        {content_int(1), content_int(0), content_int(0), content_int(1),
         content_real(static_cast<float>(x)), content_real(static_cast<float>(y))}};
  };
  ops.push_back(op("BT"));
  // The font name must match the key put into the Font resources under the aerocut condition.
  ops.push_back({"Tf", {content_name("TunselAeroCutLabel"), content_real(7.5f)}});
  ops.push_back(tm(453.544, h - (bar.y + 4) * kImposePointsPerMm));
  ops.push_back({"Tj", {text(machine.barcode)}});
  ops.push_back(tm(28.3465, h - 14.17325));
  ops.push_back(
      {"Tj",
       {text("FEED THIS EDGE | AeroCut X " + std::to_string(machine.job) + " | Print at 100%")}});
  ops.push_back(op("ET"));
  ops.push_back(op("Q"));
}

}  // namespace

std::expected<ObjectId, std::string> write_imposed_sheet(EditDocument& doc,
                                                         const SheetSideInput& in) {
  const ImpositionJob& job = *in.job;
  std::vector<ContentOperation> ops;
  std::map<std::string, ObjectId> registered;  // byte order of the names
  std::vector<ItemPlacement> items;
  // Slots without an assignment, and assignments without a slot, are ignored.
  const std::size_t count = std::min(in.slots.size(), in.side->size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& assigned = (*in.side)[i];
    // Blank positions and indexes beyond the available forms leave their slot empty.
    if (!assigned || *assigned >= in.forms.size()) continue;
    const PlacedForm& form = in.forms[*assigned];
    // A form used in several slots is registered once, since emplace keeps the first entry. It is
    // registered even if place_item then draws nothing.
    registered.emplace("Fm" + std::to_string(*assigned), form.object);
    if (auto placed = place_item(ops, in, in.slots[i], form, *assigned)) items.push_back(*placed);
  }
  const bool registration = in.flags.registration_marks;
  if (job.crop_marks) draw_crop_mark_passes(ops, job, items, registration);
  // Machine marks go on the front side only; the same flag decides on the label font below.
  const bool aerocut = job.machine_layout.has_value() && !in.back_side;
  if (aerocut) draw_aerocut_marks(ops, job, *job.machine_layout);
  if (job.finishing_plan && !in.back_side && job.finishing_plan->cut_mark_enabled) {
    const Box& r = job.finishing_plan->cut_mark_mm;
    ops.push_back(op("q"));
    ops.push_back(cmyk_fill(0, 0, 0, 1));
    fill_rect(job.sheet_height_pt, ops, r.x, r.y, r.width, r.height);
    ops.push_back(op("Q"));
  }

  auto content = encode_content_operations(ops);
  if (!content)
    return std::unexpected("Failed to encode sheet content: " + content.error().message);
  const auto* data = reinterpret_cast<const std::uint8_t*>(content->data());
  auto stream =
      doc.add_stream(doc.new_dict(), std::span(data, content->size()), StreamBytes::Decoded);
  if (!stream) return std::unexpected(stream.error().message);

  Object xobjects = doc.new_dict();
  for (const auto& [name, id] : registered) {
    if (auto set = put(xobjects, name, doc.reference(id)); !set)
      return std::unexpected(set.error());
  }
  auto resources = pdf_dict(doc, {{"XObject", xobjects}});
  if (!resources) return std::unexpected(resources.error());
  if (aerocut) {
    auto font = pdf_dict(doc, {{"Type", pdf_name("Font")},
                               {"Subtype", pdf_name("Type1")},
                               {"BaseFont", pdf_name("Helvetica")}});
    if (!font) return std::unexpected(font.error());
    auto fonts = pdf_dict(doc, {{"TunselAeroCutLabel", *font}});
    if (!fonts) return std::unexpected(fonts.error());
    if (auto set = put(*resources, "Font", *fonts); !set) return std::unexpected(set.error());
  }
  if (job.crop_marks && registration) {
    // Tint transform that gives all four inks the value of the tint: 0 leaves paper, 0.25 gives
    // 0.25 of each, 1 gives full ink. Output without a matching separation falls back on it.
    auto function = pdf_dict(doc, {{"FunctionType", pdf_int(2)},
                                   {"Domain", pdf_reals(doc, {0, 1})},
                                   {"C0", pdf_reals(doc, {0, 0, 0, 0})},
                                   {"C1", pdf_reals(doc, {1, 1, 1, 1})},
                                   {"N", pdf_int(1)}});
    if (!function) return std::unexpected(function.error());
    Object separation = doc.new_array();
    // The order is fixed by the PDF format: family, colorant, alternate space, tint transform. The
    // colorant All marks every plate.
    for (const Object& item :
         {pdf_name("Separation"), pdf_name("All"), pdf_name("DeviceCMYK"), *function}) {
      (void)platform::pdf::push_item(separation, item);
    }
    auto spaces = pdf_dict(doc, {{"Registration", separation}});
    if (!spaces) return std::unexpected(spaces.error());
    if (auto set = put(*resources, "ColorSpace", *spaces); !set) {
      return std::unexpected(set.error());
    }
  }
  auto resources_id = doc.add_object(*resources);
  if (!resources_id) return std::unexpected(resources_id.error().message);

  const double w = job.sheet_width_pt, h = job.sheet_height_pt;
  // Parent points at the page tree root by number, so the root can be written later. This function
  // does not list the page there; it returns the id.
  auto page = pdf_dict(doc, {{"Type", pdf_name("Page")},
                             {"Parent", doc.reference(ObjectId{in.pages_number, 0})},
                             {"Contents", doc.reference(*stream)},
                             {"Resources", doc.reference(*resources_id)},
                             {"MediaBox", pdf_reals(doc, {0, 0, w, h})},
                             {"CropBox", pdf_reals(doc, {0, 0, w, h})}});
  if (!page) return std::unexpected(page.error());
  auto page_id = doc.add_object(*page);
  if (!page_id) return std::unexpected(page_id.error().message);
  return *page_id;
}

}  // namespace tunsel::pdf::impose
