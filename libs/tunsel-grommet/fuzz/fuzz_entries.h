// Entry points of the fuzz targets. Each runs the strict reader on arbitrary bytes and must
// return without a crash, a leak or a sanitizer report; the fuzz targets and the seed replay
// test call the same functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tunsel::grommet::fuzz {

void fuzz_tokenizer(const std::uint8_t* data, std::size_t size);
void fuzz_object_parser(const std::uint8_t* data, std::size_t size);
void fuzz_document_open(const std::uint8_t* data, std::size_t size);
void fuzz_object_fetch(const std::uint8_t* data, std::size_t size);
// Also checks that the scan result does not depend on how the content is cut into chunks.
void fuzz_content_scan(const std::uint8_t* data, std::size_t size);

}  // namespace tunsel::grommet::fuzz
