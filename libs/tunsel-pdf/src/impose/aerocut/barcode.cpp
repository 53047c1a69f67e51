// The job barcode through zint. Code set B throughout: the cutter reads a fixed-length symbol,
// and zint's automatic Code 128 would switch to code set C for the digits.
#include <memory>

#include <zint.h>

#include "tunsel-pdf/impose/aerocut.h"

namespace tunsel::pdf::impose {

std::vector<std::uint8_t> encode_aerocut_barcode(std::string_view payload) {
  std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(),
                                                                  &ZBarcode_Delete);
  if (!symbol || payload.empty() || payload.size() > 64) return {};
  symbol->symbology = BARCODE_CODE128B;
  symbol->input_mode = DATA_MODE;
  const int status =
      ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(payload.data()),
                      static_cast<int>(payload.size()));
  if (status >= ZINT_ERROR || symbol->rows < 1 || symbol->width < 1) return {};
  std::vector<std::uint8_t> modules(static_cast<std::size_t>(symbol->width));
  for (int x = 0; x < symbol->width; ++x) {
    // zint packs a row's modules eight to a byte, least significant bit first.
    modules[static_cast<std::size_t>(x)] = (symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1;
  }
  return modules;
}

}  // namespace tunsel::pdf::impose
