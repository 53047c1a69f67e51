// Fuzz target: the strict reader's document open on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tunsel::grommet::fuzz::fuzz_document_open(data, size);
  return 0;
}
