// Errors of the PDF platform layer.
//
// Every MuPDF failure becomes one of these values at the wrapper (src/guard.h); nothing of
// MuPDF's own error machinery leaves this library.
#pragma once

#include <expected>
#include <string>

namespace tunsel::platform::pdf {

enum class PdfErrorKind {
  NotFound,   // the file does not exist or is not a regular file
  Io,         // the file exists but could not be read
  Invalid,    // the bytes are not a PDF the reader can parse
  Encrypted,  // encrypted and not readable; `message` is the reason word
  Limit,      // a decode-size or work limit of limits.h was reached
  Failed,     // any other failure of the reader (damaged object, unsupported feature)
  NoMemory,   // an allocation failed
};

struct PdfError {
  PdfErrorKind kind = PdfErrorKind::Failed;
  // For Encrypted one of "MissingIDEntry", "PasswordProtected", "InvalidEncryption",
  // "UnsupportedAlgorithm"; otherwise the reader's own sentence.
  std::string message;
};

template <typename T>
using PdfResult = std::expected<T, PdfError>;
using PdfStatus = std::expected<void, PdfError>;

}  // namespace tunsel::platform::pdf
