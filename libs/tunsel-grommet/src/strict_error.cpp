/*
 * Builds the error and warning values that the other code passes around, and renders them as
 * names, JSON and text. Low-level reads fail with a ReadError, which source_read_error turns into
 * a StrictError with a kind, a message and named details. Issue carries a code and named values in
 * a similar way. The with_ functions take their object by value and return the extended copy, so
 * calls can be chained.
 */
#include "tunsel-grommet/strict/strict_error.h"

#include <cmath>

#include <fmt/format.h>

namespace tunsel::grommet {
namespace {

struct KindNames {
  std::string_view camel;
  std::string_view kebab;
};

// Indexed by the numeric value of StrictErrorKind, so the rows must follow the enum's order and
// there must be one for each kind. A new kind added to the enum alone would pick a wrong row or
// read past the end.
constexpr KindNames kKindNames[] = {
    {"notPdf", "not-pdf"},
    {"encrypted", "encrypted"},
    {"unsupportedStructure", "unsupported-structure"},
    {"limitExceeded", "limit-exceeded"},
    {"fileNotReadable", "file-not-readable"},
    {"fileChanged", "file-changed"},
    {"fileTooLarge", "file-too-large"},
    {"selfCheckFailed", "self-check-failed"},
    {"marksThenChanges", "marks-then-changes"},
    {"invalidRequest", "invalid-request"},
    {"brokenContent", "broken-content"},
    {"tooManyPages", "too-many-pages"},
    {"certified", "certified"},
};

}  // namespace

// Gives the camel case spelling, which to_json writes as kind; error_code_name gives the
// hyphenated one for the same row.
std::string_view kind_name(StrictErrorKind kind) {
  return kKindNames[static_cast<int>(kind)].camel;
}

std::string_view error_code_name(StrictErrorKind kind) {
  return kKindNames[static_cast<int>(kind)].kebab;
}

StrictError::StrictError(StrictErrorKind k, std::string m) : kind(k), message(std::move(m)) {}

StrictError StrictError::limit_exceeded(std::string message) {
  return StrictError(StrictErrorKind::LimitExceeded, std::move(message));
}

StrictError StrictError::unsupported_structure(std::string message) {
  return StrictError(StrictErrorKind::UnsupportedStructure, std::move(message));
}

// A detail that already has this name is replaced, not kept beside the new one. The same holds for
// the other with_ functions.
StrictError StrictError::with_text(StrictError error, std::string name, std::string text) {
  error.details.insert_or_assign(std::move(name), DetailValue(std::move(text)));
  return error;
}

StrictError StrictError::with_number(StrictError error, std::string name, std::uint64_t number) {
  error.details.insert_or_assign(std::move(name), DetailValue(number));
  return error;
}

// A value that is not text must be a number; std::get would throw for anything else, so a new
// DetailValue type needs a branch here.
platform::json::Json StrictError::details_json() const {
  platform::json::Json out = platform::json::Json::object();
  for (const auto& [name, value] : details) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      out[name] = *text;
    } else {
      out[name] = std::get<std::uint64_t>(value);
    }
  }
  return out;
}

platform::json::Json StrictError::to_json() const {
  platform::json::Json out = platform::json::Json::object();
  out["kind"] = std::string(kind_name(kind));
  out["message"] = message;
  out["details"] = details_json();
  return out;
}

Issue::Issue(std::string c) : code(std::move(c)) {}

// Stores the list as ready-made text, such as the output of format_page_list, so to_json writes a
// string and not an array.
Issue Issue::with_list(Issue issue, std::string name, std::string text) {
  issue.values.insert_or_assign(std::move(name), IssueValue(std::move(text)));
  return issue;
}

Issue Issue::with_number(Issue issue, std::string name, std::uint64_t number) {
  issue.values.insert_or_assign(std::move(name), IssueValue(number));
  return issue;
}

Issue Issue::with_real(Issue issue, std::string name, double number) {
  issue.values.insert_or_assign(std::move(name), IssueValue(number));
  return issue;
}

bool Issue::operator==(const Issue&) const = default;

// Tries text, then whole number, and takes what remains as a real, so whole numbers keep their
// integer form in the JSON.
platform::json::Json Issue::to_json() const {
  platform::json::Json values_json = platform::json::Json::object();
  for (const auto& [name, value] : values) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      values_json[name] = *text;
    } else if (const auto* number = std::get_if<std::uint64_t>(&value)) {
      values_json[name] = *number;
    } else {
      const double real = std::get<double>(value);
      // JSON has no notation for infinity or NaN, so such values become null.
      values_json[name] =
          std::isfinite(real) ? platform::json::Json(real) : platform::json::Json(nullptr);
    }
  }
  platform::json::Json out = platform::json::Json::object();
  out["code"] = code;
  out["values"] = std::move(values_json);
  return out;
}

ReadError ReadError::not_readable(std::string message) {
  ReadError e;
  e.kind = Case::NotReadable;
  e.message = std::move(message);
  return e;
}

ReadError ReadError::changed(std::string message) {
  ReadError e;
  e.kind = Case::Changed;
  e.message = std::move(message);
  return e;
}

// Keeps the three numbers instead of a message; source_read_error builds the text from them when
// needed.
ReadError ReadError::outside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  ReadError e;
  e.kind = Case::Outside;
  e.offset = offset;
  e.length = length;
  e.size = size;
  return e;
}

// NotReadable and Changed keep their message and map to the matching kind. Outside leaves the
// switch and becomes unsupported structure, because the position asked for does not exist in the
// source.
StrictError source_read_error(const ReadError& error) {
  switch (error.kind) {
    case ReadError::Case::NotReadable:
      return StrictError(StrictErrorKind::FileNotReadable, error.message);
    case ReadError::Case::Changed: return StrictError(StrictErrorKind::FileChanged, error.message);
    case ReadError::Case::Outside: break;
  }
  return StrictError::unsupported_structure(
      fmt::format("read outside the file: offset {} length {} size {}", error.offset, error.length,
                  error.size));
}

// Turns zero-based indexes into one-based page numbers and joins consecutive ones. The input
// should be ascending: 0, 1, 2, 4 gives "1-3, 5". Duplicates are not merged, so 3, 3 gives "4, 4",
// and an empty list gives empty text.
std::string format_page_list(std::span<const std::uint64_t> pages) {
  std::string out;
  std::size_t i = 0;
  while (i < pages.size()) {
    // j moves to the last index of the run that starts at i. The UINT64_MAX test stops pages[j] +
    // 1 from wrapping to 0 and matching a following 0.
    std::size_t j = i;
    while (j + 1 < pages.size() && pages[j] != UINT64_MAX && pages[j + 1] == pages[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    if (j == i) {
      out += fmt::format("{}", pages[i] + 1);
    } else {
      out += fmt::format("{}-{}", pages[i] + 1, pages[j] + 1);
    }
    i = j + 1;
  }
  return out;
}

}  // namespace tunsel::grommet
