// Small PDFs for the edit helpers' tests, built with the PDF layer's test builder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "support/pdf_builder.h"

namespace tunsel::pdf::testing {

using platform::pdf::testing::PdfBuilder;

// The file bytes of a builder.
std::vector<std::uint8_t> file_bytes(const PdfBuilder& builder);

// The builder's file opened for editing; fails the test when it does not open.
platform::pdf::EditDocument open_edit(const PdfBuilder& builder);

}  // namespace tunsel::pdf::testing
