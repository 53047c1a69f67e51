// Numbers of a dictionary as the file writes them (private to platform/pdf).
//
// MuPDF's lexer keeps integers in 32 bits and wraps larger ones without a word
// (4294967496 becomes 200), so a value read through the object model may not be the number in
// the file. For the few entries where that changes what is shown (page boxes, Rotate,
// UserUnit), the page tree reads the object's text again with MuPDF's lexer and takes each
// number from its digits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/pdf/object.h"

namespace tunsel::platform::pdf::detail {

// The entries of one dictionary, by key, whose value is a number or an array of numbers
// written in the dictionary itself (a reference gives no entry).
struct ExactEntries {
  struct Entry {
    std::string_view key;  // one of the keys asked for
    std::vector<double> numbers;
  };
  std::vector<Entry> entries;

  // The numbers of `key`, or none when the dictionary gives no direct numbers for it.
  const std::vector<double>* find(std::string_view key) const;
};

// Reads the numbers of `keys` from the text of `object`, an indirect object (a dictionary or an
// array read whole under the key ""), held directly in the file or in an object stream. Gives
// nothing when the object is not read from the file (made or changed in memory), its text does
// not parse as far as the entries, or the reading passes its budget of tokens: the caller then
// keeps the values of the object model.
class ExactNumberReader {
 public:
  explicit ExactNumberReader(const Object& any_object_of_document);
  ~ExactNumberReader();
  ExactNumberReader(const ExactNumberReader&) = delete;
  ExactNumberReader& operator=(const ExactNumberReader&) = delete;

  std::optional<ExactEntries> read(const Object& object, std::span<const std::string_view> keys);

 private:
  void* document_ = nullptr;  // pdf_document*, borrowed
  // The last object stream decoded, kept because the pages of a file tend to share one.
  std::int64_t stream_number_ = -1;
  void* stream_buffer_ = nullptr;  // fz_buffer*
};

}  // namespace tunsel::platform::pdf::detail
