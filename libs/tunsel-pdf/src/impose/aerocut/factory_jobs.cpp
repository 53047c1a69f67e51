/*
 * Holds the cutter's built-in job geometries and checks an imposition request against them. A job
 * number selects a table entry; from it come the machine layout (marks, barcode text, origin) and
 * the grid measures used to test the bleed. Validation takes the geometry from the table and not
 * from the request: the request may leave values unset or repeat the job's own, and anything else
 * is a conflict. The result combines the fit for the imposer with the machine layout.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "tunsel-pdf/impose/aerocut.h"
#include "tunsel-pdf/impose/free_grid.h"

namespace tunsel::pdf::impose {
namespace {

// In millimetres: wide enough for rounding in decimal input, far too small to let a different size
// through.
constexpr double kMatchTolerance = 1e-9;
constexpr std::uint16_t kFirstJob = 220;
constexpr std::string_view kRevision = "tunsel-acx-factory-2024-sra3/1";

// Indexed by job - 220; the empty places are jobs the cutter has but whose cut data is not
// verified here.
constexpr std::array<std::optional<AeroCutFactoryJob>, 12> kFactoryJobs = [] {
  // Every place starts empty, and an entry's index must equal its job number less 220, since
  // lookup goes by index and does not compare the stored number. A job above 231 needs a larger
  // array.
  std::array<std::optional<AeroCutFactoryJob>, 12> table{};
  // Values are positional: item width and height, columns and rows, column and row gutter, side
  // and top margin come after the name. On a 320 × 450 mm sheet the grid is 3 × 85 + 2 × 7 = 269
  // wide, which leaves (320 − 269) / 2 = 25.5 on each side.
  table[0] = AeroCutFactoryJob{220,
                               "Business card 55 × 85",
                               85,
                               55,
                               3,
                               7,
                               7,
                               5,
                               25.5,
                               20,
                               10,
                               8,
                               "https://tunsel.example/aerocut-x/templates/sra3/220"};
  table[3] = AeroCutFactoryJob{223,
                               "Business card 50 × 90",
                               90,
                               50,
                               3,
                               7,
                               7,
                               11,
                               18,
                               20,
                               10,
                               8,
                               "https://tunsel.example/aerocut-x/templates/sra3/223"};
  table[5] = AeroCutFactoryJob{225,
                               "Photo 2L 127 × 178",
                               127,
                               178,
                               2,
                               2,
                               7,
                               20,
                               29.5,
                               60,
                               10,
                               8,
                               "https://tunsel.example/aerocut-x/templates/sra3/225"};
  // With a single column the column gutter takes no part in the grid width: 1 × 297 + 0 × 0 = 297.
  table[9] = AeroCutFactoryJob{229,
                               "A4 210 × 297",
                               297,
                               210,
                               1,
                               2,
                               0,
                               5,
                               11.5,
                               15,
                               5,
                               4,
                               "https://tunsel.example/aerocut-x/templates/sra3/229"};
  table[11] = AeroCutFactoryJob{231,
                                "A6 105 × 148",
                                148,
                                105,
                                2,
                                4,
                                7,
                                4,
                                8.5,
                                10,
                                3,
                                2.625,
                                "https://tunsel.example/aerocut-x/templates/sra3/231"};
  return table;
}();

// Zero stands for a value the request leaves unset. NaN fails both tests and so counts as a
// conflict.
bool zero_or_near(double value, double expected) {
  return value == 0 || std::fabs(value - expected) <= kMatchTolerance;
}

}  // namespace

// Gutters lie only between columns, so there is one fewer than columns; the formula needs at least
// one column.
double AeroCutFactoryJob::grid_width_mm() const {
  return static_cast<double>(columns) * item_width_mm +
         static_cast<double>(columns - 1) * column_gutter_mm;
}

double AeroCutFactoryJob::grid_height_mm() const {
  return static_cast<double>(rows) * item_height_mm + static_cast<double>(rows - 1) * row_gutter_mm;
}

// Derived, not stored, so it follows any change to the rows, gutter or top margin. Job 220 on a
// 450 mm sheet: 450 − 20 − (7 × 55 + 6 × 5) = 15.
double AeroCutFactoryJob::bottom_margin_mm() const {
  return kAeroCutSheetHeightMm - top_margin_mm - grid_height_mm();
}

std::optional<AeroCutFactoryJob> aerocut_factory_job(std::uint16_t job) {
  // The lower bound is tested first because a job below 220 would give a negative index. A number
  // within range can still yield nothing: 221 maps to an empty place.
  if (job < kFirstJob || job - kFirstJob >= static_cast<int>(kFactoryJobs.size())) {
    return std::nullopt;
  }
  return kFactoryJobs[job - kFirstJob];
}

std::expected<MachineLayout, std::string> aerocut_machine_layout(const AeroCutFactoryJob& job,
                                                                 std::uint8_t machine) {
  // The machine number must be one digit, because it goes into the barcode text without padding or
  // separator.
  if (machine > 9) return std::unexpected(std::string("AEROCUT_INVALID_MACHINE"));
  MachineLayout layout;
  layout.model = "Uchida AeroCut X";
  layout.job = job.job;
  layout.machine = machine;
  layout.revision = std::string(kRevision);
  layout.feed_edge = "TOP";
  layout.origin_mm = {job.side_margin_mm, job.top_margin_mm};
  layout.registration_mark_mm = {269.2, job.registration_mark_top_mm, 20.32, 5.08};
  // With the three-digit jobs of the table the text is always seven characters: machine 3 and job
  // 220 give "ACX3220". A machine number of two digits would change the length and blur where the
  // job begins.
  layout.barcode = "ACX" + std::to_string(machine) + std::to_string(job.job);
  layout.barcode_mm = {182.22, job.barcode_top_mm, 35.56, 7.112};
  layout.quiet_zone_mm = 3.175;
  layout.marks_front_only = true;
  layout.source = std::string(job.template_link);
  return layout;
}

// Accepts a comma-separated list in which every value equals the gutter; blank text means unset
// and passes. The number of values is not compared with the number of gaps, so for a gutter of 7
// both "7" and "7, 7" match.
bool spacing_matches_pitch(std::string_view text, double gutter_mm) {
  text = trim_unicode_space(text);
  if (text.empty()) return true;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::optional<double> value = read_decimal(trim_unicode_space(text.substr(0, comma)));
    // Written as a negated comparison so that NaN is rejected too.
    if (!value || !(std::fabs(*value - gutter_mm) <= kMatchTolerance)) return false;
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Checks run in a fixed order (job, machine, geometry, bleed), and the first that fails decides
// the error code.
std::expected<AeroCutFit, std::string> validate_aerocut_layout(const ImpositionDataInput& request,
                                                               const Selection& selection) {
  auto fail = [](const char* code) { return std::unexpected(std::string(code)); };
  const std::optional<AeroCutFactoryJob> job = aerocut_factory_job(selection.job);
  if (!job) return fail("AEROCUT_UNSUPPORTED_PRESET");
  auto machine_layout = aerocut_machine_layout(*job, selection.machine);
  if (!machine_layout) return std::unexpected(machine_layout.error());

  // The automatic settings must all be off, as they could choose a grid other than the one the
  // cutter will cut. Crop marks are refused as well, and only three layout modes are accepted.
  const bool geometry_ok =
      zero_or_near(request.custom_sheet_size_width, kAeroCutSheetWidthMm) &&
      zero_or_near(request.custom_sheet_size_height, kAeroCutSheetHeightMm) &&
      zero_or_near(request.custom_item_size_width, job->item_width_mm) &&
      zero_or_near(request.custom_item_size_height, job->item_height_mm) &&
      (request.num_items_horizontal == 0 || request.num_items_horizontal == job->columns) &&
      (request.num_items_vertical == 0 || request.num_items_vertical == job->rows) &&
      spacing_matches_pitch(request.spacing_horizontal, job->column_gutter_mm) &&
      spacing_matches_pitch(request.spacing_vertical, job->row_gutter_mm) &&
      !request.automatic_sheet_orientation && !request.automatic_item_orientation &&
      !request.automatic_number_of_horizontal_items &&
      !request.automatic_number_of_vertical_items && !request.automatic_spacing_horizontal &&
      !request.automatic_spacing_vertical && !request.crop_marks &&
      (request.layout == LayoutMode::StepAndRepeat || request.layout == LayoutMode::NUp ||
       request.layout == LayoutMode::CutStack);
  if (!geometry_ok) return fail("AEROCUT_GEOMETRY_CONFLICT");

  // The bleed is checked before it is resolved, so the margin comparison below works on a value
  // from accepted input.
  if (!is_valid_bleed_mm(request.bleed)) return fail("IMPOSITION_INVALID_BLEED");
  const double bleed = resolve_bleed_mm(request.bleed_type, request.bleed);
  const double right_margin = kAeroCutSheetWidthMm - job->side_margin_mm - job->grid_width_mm();
  // The tightest of the four margins limits the bleed, as the outer items bleed into it. Job 220
  // on a 320 × 450 mm sheet has 25.5, 20, 25.5 and 15, so a bleed of 15 passes and 15.1 fails.
  const double smallest_margin =
      std::min({job->side_margin_mm, job->top_margin_mm, right_margin, job->bottom_margin_mm()});
  if (bleed > smallest_margin) return fail("AEROCUT_BLEED_EXCEEDS_MARGIN");

  AeroCutFit out;
  // One spacing per gap, so the single column of job 229 gives an empty list.
  out.fit.column_spacings_mm.assign(job->columns - 1, job->column_gutter_mm);
  out.fit.row_spacings_mm.assign(job->rows - 1, job->row_gutter_mm);
  out.fit.sheet_width_mm = kAeroCutSheetWidthMm;
  out.fit.sheet_height_mm = kAeroCutSheetHeightMm;
  out.fit.item_width_mm = job->item_width_mm;
  out.fit.item_height_mm = job->item_height_mm;
  out.fit.columns = job->columns;
  out.fit.rows = job->rows;
  out.fit.bleed_mm = bleed;
  // Rotation is only passed on as a flag; the item width and height above stay those of the job.
  out.fit.items_rotated = selection.rotate_artwork;
  out.machine_layout = std::move(*machine_layout);
  return out;
}

}  // namespace tunsel::pdf::impose
