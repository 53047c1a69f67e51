// Preflight findings: the record every check produces, the values behind its message, and
// the summaries of a list of findings (sorting, passed, at risk, counts, codes, next steps).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel/preflight/profile.h"

namespace tunsel::preflight {

// A rectangle of the page in points, in page space (origin top left, y down).
using PageBox = Box;

// The box from corner (x0, y0) to (x1, y1), each number rounded to 0.01 pt (halves away from
// zero, no negative zero); width and height are rounded from the unrounded differences.
PageBox rounded_page_box(double x0, double y0, double x1, double y1);

// round(v / step) × step with halves away from zero, keeping the floating-point residue of
// the product (3122 × 0.1 stays 312.20000000000005).
double round_to_step(double v, double step);

struct FindingValue {
  using Value = std::variant<double, std::uint64_t, bool, std::string, std::vector<std::string>,
                             std::vector<double>>;
  enum class Kind : std::uint8_t { Number, Count, Flag, Text, TextList, NumberList };

  static FindingValue number(double v) { return {Value(std::in_place_index<0>, v)}; }
  static FindingValue count(std::uint64_t v) { return {Value(std::in_place_index<1>, v)}; }
  static FindingValue flag(bool v) { return {Value(std::in_place_index<2>, v)}; }
  static FindingValue text(std::string v) { return {Value(std::in_place_index<3>, std::move(v))}; }
  static FindingValue text_list(std::vector<std::string> v) {
    return {Value(std::in_place_index<4>, std::move(v))};
  }
  static FindingValue number_list(std::vector<double> v) {
    return {Value(std::in_place_index<5>, std::move(v))};
  }

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // The display text: shortest decimals, digits, "true"/"false", the text, lists joined
  // with ", ".
  std::string fmt() const;

  Value value;
  friend bool operator==(const FindingValue&, const FindingValue&) = default;
};

using FindingValues = std::vector<std::pair<std::string, FindingValue>>;

struct PreflightFinding {
  CheckId code = CheckId::FontNotEmbedded;
  Severity severity = Severity::Info;
  std::optional<std::uint64_t> page;  // from 1; none for the whole document
  std::optional<PageBox> bbox;
  std::string message;
  FindingValues values;
  std::vector<PageBox> boxes;  // the areas that make up bbox, when there are two or more
};

// Appends a finding without a box or values and returns it, for the check to complete.
PreflightFinding& append_finding(std::vector<PreflightFinding>& findings, CheckId code,
                                 Severity severity, std::optional<std::uint64_t> page,
                                 std::string message);

// The value of the first entry with exactly this key, or null.
const FindingValue* finding_value(const PreflightFinding& finding, std::string_view key);

// Stable sort by (page, severity, code), a document finding counting as page 0.
void sort_findings(std::vector<PreflightFinding>& findings);

struct Counts {
  std::uint64_t error = 0;
  std::uint64_t warning = 0;
  std::uint64_t info = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};

struct NextStep {
  std::string code;
  std::string description;
};

// The total ink of one checked page.
struct PageInk {
  std::uint64_t page = 0;          // from 1
  double max_total_ink = 0;        // highest sum of the process inks, 1 = one full ink
  double area_over_limit = 0;      // share of the checked area's pixels over the limit
  double area_over_limit_mm2 = 0;  // their area
  double sample_dpi = 0;           // resolution of the analysis render
};

bool preflight_passed(std::span<const PreflightFinding> findings);
bool preflight_at_risk(std::span<const PreflightFinding> findings);
Counts preflight_counts(std::span<const PreflightFinding> findings);
// (code, number of findings) for every check with findings, in check order.
std::vector<std::pair<std::string, std::uint64_t>> preflight_codes(
    std::span<const PreflightFinding> findings);
// One "fix-transparency" step when a transparency finding is more than info; else none.
std::vector<NextStep> preflight_next_steps(std::span<const PreflightFinding> findings);

// "1 {singular}" for one, "{n} {plural}" otherwise.
std::string count_noun(std::uint64_t n, std::string_view singular, std::string_view plural);

}  // namespace tunsel::preflight
