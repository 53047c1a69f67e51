// The error of every PDF edit and of the page helpers shared by the PDF writers: a kebab-case
// code ("invalid-pdf", "encrypted", "no-pages", "page-range", "write-failed",
// "unsupported-content", ...) and an English message shown to the user. The reader's and
// writer's own texts are passed on unchanged inside the messages.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace tunsel::pdf {

struct PdfEditError {
  std::string code;
  std::string message;
  friend bool operator==(const PdfEditError&, const PdfEditError&) = default;
};

template <typename T>
using EditResult = std::expected<T, PdfEditError>;

inline std::unexpected<PdfEditError> edit_failure(std::string_view code, std::string message) {
  return std::unexpected(PdfEditError{std::string(code), std::move(message)});
}

}  // namespace tunsel::pdf
