// Fuzz target: the strict reader's tokenizer on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tunsel::grommet::fuzz::fuzz_tokenizer(data, size);
  return 0;
}
