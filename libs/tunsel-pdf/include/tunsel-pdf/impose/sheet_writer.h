// One side of a press sheet as one page of the imposed document: the item forms clipped into
// their slots (turned or mirrored on back sides as the request asks), then the crop marks, the
// AeroCut X marks (white boxes, sensor mark, Code 128 job barcode, label) or the finishing
// plan's cut mark. Points, y up, origin at the sheet's lower-left corner.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/impose/item_forms.h"
#include "tunsel-pdf/impose/job.h"
#include "tunsel-pdf/impose/layout_report.h"
#include "tunsel-pdf/impose/sheet_side.h"
#include "tunsel-pdf/impose/slots.h"
#include "tunsel-pdf/impose/source_import.h"

namespace tunsel::pdf::impose {

// A drawn item, for its crop marks: grid column and row (mirrored on aligned back sides) and
// its trim box on the sheet.
struct ItemPlacement {
  std::uint64_t column = 0;
  std::uint64_t row = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct SheetSideInput {
  std::uint32_t pages_number = 0;  // the Pages node, the page's parent
  const ImpositionJob* job = nullptr;
  std::span<const SlotPosition> slots;
  const SheetSide* side = nullptr;
  std::span<const PlacedForm> forms;
  GridPlacement grid_origin;
  bool back_side = false;
  ImposeFlags flags;
};

// Adds the content stream, the resources and the page (in this order) and returns the page.
// Error: "Failed to encode sheet content: {}" (nothing added then).
std::expected<platform::pdf::ObjectId, std::string> write_imposed_sheet(
    platform::pdf::EditDocument& doc, const SheetSideInput& input);

// A rectangle in mm from the sheet's top-left corner as "re" and "f".
void fill_rect(double sheet_height_pt, std::vector<ContentOperation>& operations, double x_mm,
               double y_mm, double width_mm, double height_mm);

// "m", "l", "S".
void write_cut_line(std::vector<ContentOperation>& operations, double x1, double y1, double x2,
                    double y2);

// The crop-mark lines of the items on the outer sides of the grid.
void draw_crop_marks(std::vector<ContentOperation>& operations, const ImpositionJob& job,
                     std::span<const ItemPlacement> items);

}  // namespace tunsel::pdf::impose
