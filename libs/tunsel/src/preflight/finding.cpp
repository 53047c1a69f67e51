/*
 * Holds what the preflight checks share: creating findings, rounding their boxes, formatting their
 * values, and sorting and summarising the finished list. A check calls append_finding and then
 * fills in the box and values through the reference it gets back. The summary functions only read
 * the list and give the same answer in any order of findings. Sorting is stable, so findings that
 * compare equal stay in the order in which the checks made them.
 */
#include "tunsel/preflight/finding.h"

#include <cmath>

#include "platform/text/number_form.h"

namespace tunsel::preflight {
namespace {

// A finding about the whole document has no page and gets key 0, which puts it ahead of page 1.
std::uint64_t page_key(const PreflightFinding& f) { return f.page.value_or(0); }

// True when a sorts strictly before b.
bool less(const PreflightFinding& a, const PreflightFinding& b) {
  if (page_key(a) != page_key(b)) return page_key(a) < page_key(b);
  if (a.severity != b.severity) return a.severity < b.severity;
  return a.code < b.code;
}

// Sorts the half-open range from lo to hi. All levels share one scratch buffer, which works
// because a level uses it only after both of its halves are done.
void merge_sort(std::vector<PreflightFinding>& v, std::vector<PreflightFinding>& scratch,
                std::size_t lo, std::size_t hi) {
  if (hi - lo < 2) return;
  const std::size_t mid = lo + (hi - lo) / 2;
  merge_sort(v, scratch, lo, mid);
  merge_sort(v, scratch, mid, hi);
  // The right element is taken only when it is strictly less. On a tie the left one goes first,
  // which keeps the sort stable.
  std::size_t i = lo, j = mid;
  scratch.clear();
  while (i < mid && j < hi) scratch.push_back(std::move(less(v[j], v[i]) ? v[j++] : v[i++]));
  while (i < mid) scratch.push_back(std::move(v[i++]));
  while (j < hi) scratch.push_back(std::move(v[j++]));
  for (std::size_t k = 0; k < scratch.size(); ++k) v[lo + k] = std::move(scratch[k]);
}

double rounded_coordinate(double v) {
  const double r = round_to_step(v, 0.01);
  // Rounding -0.001 gives negative zero. It compares equal to 0 and is replaced, so that no box
  // shows -0.
  return r == 0 ? 0.0 : r;
}

template <typename T, typename F>
std::string joined(const std::vector<T>& items, F&& text) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ", ";
    out += text(items[i]);
  }
  return out;
}

}  // namespace

double round_to_step(double v, double step) { return std::round(v / step) * step; }

// Turns two corners into an origin and a size. The size is rounded from the exact difference:
// edges 0.004 and 1.006 give origin 0 and width 1, although the far edge alone would round to
// 1.01.
PageBox rounded_page_box(double x0, double y0, double x1, double y1) {
  return PageBox{rounded_coordinate(x0), rounded_coordinate(y0), rounded_coordinate(x1 - x0),
                 rounded_coordinate(y1 - y0)};
}

std::string FindingValue::fmt() const {
  // The number in each std::get is the position of the alternative in value. kind() and that order
  // must change together, or the access throws.
  switch (kind()) {
    case Kind::Number: return platform::text::shortest_decimal(std::get<0>(value));
    case Kind::Count: return std::to_string(std::get<1>(value));
    case Kind::Flag: return std::get<2>(value) ? "true" : "false";
    case Kind::Text: return std::get<3>(value);
    case Kind::TextList: return joined(std::get<4>(value), [](const std::string& s) { return s; });
    case Kind::NumberList:
      return joined(std::get<5>(value),
                    [](double d) { return platform::text::shortest_decimal(d); });
  }
  return {};
}

// The reference points into the vector and is valid only until the next finding is appended.
// Finish one finding before starting another.
PreflightFinding& append_finding(std::vector<PreflightFinding>& findings, CheckId code,
                                 Severity severity, std::optional<std::uint64_t> page,
                                 std::string message) {
  PreflightFinding f;
  f.code = code;
  f.severity = severity;
  f.page = page;
  f.message = std::move(message);
  findings.push_back(std::move(f));
  return findings.back();
}

// Returns the first value with this key, or null when there is none. The pointer belongs to the
// finding and must not outlive it.
const FindingValue* finding_value(const PreflightFinding& finding, std::string_view key) {
  for (const auto& [k, v] : finding.values) {
    if (k == key) return &v;
  }
  return nullptr;
}

void sort_findings(std::vector<PreflightFinding>& findings) {
  // Short lists are sorted in place by insertion, without a scratch buffer. Both ways are stable
  // and use the same comparison, so the result does not depend on the length.
  if (findings.size() <= 20) {
    for (std::size_t i = 1; i < findings.size(); ++i) {
      std::size_t j = i;
      while (j > 0 && less(findings[j], findings[j - 1])) {
        std::swap(findings[j], findings[j - 1]);
        --j;
      }
    }
    return;
  }
  std::vector<PreflightFinding> scratch;
  scratch.reserve(findings.size());
  merge_sort(findings, scratch, 0, findings.size());
}

// Warnings do not fail a preflight, and an empty list passes. A list with one Warning both passes
// here and is at risk in preflight_at_risk.
bool preflight_passed(std::span<const PreflightFinding> findings) {
  for (const auto& f : findings) {
    if (f.severity == Severity::Error) return false;
  }
  return true;
}

bool preflight_at_risk(std::span<const PreflightFinding> findings) {
  for (const auto& f : findings) {
    if (f.severity != Severity::Info) return true;
  }
  return false;
}

Counts preflight_counts(std::span<const PreflightFinding> findings) {
  Counts out;
  for (const auto& f : findings) {
    switch (f.severity) {
      case Severity::Error: ++out.error; break;
      case Severity::Warning: ++out.warning; break;
      case Severity::Info: ++out.info; break;
    }
  }
  return out;
}

// Counts findings per check and lists the checks in the order of CheckId, whatever the order of
// the findings. Checks without findings are left out.
std::vector<std::pair<std::string, std::uint64_t>> preflight_codes(
    std::span<const PreflightFinding> findings) {
  std::uint64_t per_check[kCheckCount] = {};
  for (const auto& f : findings) {
    const auto i = static_cast<std::size_t>(f.code);
    if (i < kCheckCount) ++per_check[i];
  }
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (std::size_t i = 0; i < kCheckCount; ++i) {
    if (per_check[i] != 0) {
      out.emplace_back(std::string(check_code(static_cast<CheckId>(i))), per_check[i]);
    }
  }
  return out;
}

// Suggests one step at most, however many transparency findings there are. Those of severity Info
// do not trigger it.
std::vector<NextStep> preflight_next_steps(std::span<const PreflightFinding> findings) {
  for (const auto& f : findings) {
    if (f.code == CheckId::Transparency && f.severity != Severity::Info) {
      return {NextStep{"fix-transparency",
                       "Use fix-transparency to write a new PDF with CMYK blending spaces. "
                       "Check the new file before print."}};
    }
  }
  return {};
}

std::string count_noun(std::uint64_t n, std::string_view singular, std::string_view plural) {
  if (n == 1) return "1 " + std::string(singular);
  return std::to_string(n) + " " + std::string(plural);
}

}  // namespace tunsel::preflight
