// Errors and warnings of the strict PDF reader.
//
// Every operation of the reader either succeeds or returns one `StrictError`; the first fault
// ends it and nothing is repaired. Warnings that do not stop the work are `Issue` values.
// `ReadError` is the failure of one byte read of a byte source; `source_read_error` turns it
// into the `StrictError` every reader returns.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/json/json.h"

namespace tunsel::grommet {

enum class StrictErrorKind {
  NotPdf,
  Encrypted,
  UnsupportedStructure,
  LimitExceeded,
  FileNotReadable,
  FileChanged,
  FileTooLarge,
  SelfCheckFailed,
  MarksThenChanges,
  InvalidRequest,
  BrokenContent,
  TooManyPages,
  Certified,
};

// The camelCase code of a kind ("unsupportedStructure").
std::string_view kind_name(StrictErrorKind kind);
// The kebab-case code of a kind ("unsupported-structure").
std::string_view error_code_name(StrictErrorKind kind);

// A detail value: a text or a non-negative integer.
using DetailValue = std::variant<std::string, std::uint64_t>;

struct StrictError {
  StrictErrorKind kind = StrictErrorKind::UnsupportedStructure;
  std::string message;
  // Ordered by name, byte by byte; setting a present name replaces its value.
  std::map<std::string, DetailValue> details;

  StrictError() = default;
  StrictError(StrictErrorKind kind, std::string message);

  static StrictError limit_exceeded(std::string message);
  static StrictError unsupported_structure(std::string message);
  static StrictError with_text(StrictError error, std::string name, std::string text);
  static StrictError with_number(StrictError error, std::string name, std::uint64_t number);

  // {"kind": camelCase, "message": ..., "details": {...}}
  platform::json::Json to_json() const;
  platform::json::Json details_json() const;
};

// Every strict operation returns its value or one error.
template <class T>
using Strict = std::expected<T, StrictError>;

// A warning value: a text, an unsigned integer or a float (null in JSON when not finite).
using IssueValue = std::variant<std::string, std::uint64_t, double>;

struct Issue {
  std::string code;  // camelCase
  std::map<std::string, IssueValue> values;

  explicit Issue(std::string code);
  static Issue with_list(Issue issue, std::string name, std::string text);
  static Issue with_number(Issue issue, std::string name, std::uint64_t number);
  static Issue with_real(Issue issue, std::string name, double number);
  bool operator==(const Issue&) const;

  // {"code": ..., "values": {...}}; "values" is an object even when empty.
  platform::json::Json to_json() const;
};

// The failure of one read of a byte source.
struct ReadError {
  enum class Case { NotReadable, Changed, Outside };
  Case kind = Case::Changed;
  std::string message;                             // NotReadable, Changed
  std::uint64_t offset = 0, length = 0, size = 0;  // Outside

  static ReadError not_readable(std::string message);
  static ReadError changed(std::string message);
  static ReadError outside(std::uint64_t offset, std::uint64_t length, std::uint64_t size);
};

StrictError source_read_error(const ReadError& error);

// The failure record in which errors leave the grommet marker.
struct GrommetError {
  std::string code;  // kebab-case
  std::string message;
  platform::json::Json details;  // an object, or null
};

// Zero-based page indices as one-based runs: {0, 1, 2, 4} gives "1-3, 5"; an index that is not
// one more than its predecessor starts a new run, so unsorted input keeps its order.
std::string format_page_list(std::span<const std::uint64_t> pages);

}  // namespace tunsel::grommet
