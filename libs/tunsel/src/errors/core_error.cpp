/*
 * Turns a CoreError into text for the user by visiting its variant, with one lambda per kind of
 * error. An alternative that no lambda accepts would not compile.
 */
#include "tunsel/core_error.h"

#include <fmt/core.h>

#include "tunsel/overloaded.h"

namespace tunsel {

std::string CoreError::message() const {
  return std::visit(
      Overloaded{
          [](const Load& e) { return fmt::format("cannot load the PDF file: {}", e.text); },
          [](const PageMissing& e) {
            // Page indexes count from 0 but are shown from 1: index 4 in a file of 4 pages reads
            // as page 5.
            return fmt::format("page {} does not exist; the file has {} pages", e.page_index + 1,
                               e.page_count);
          },
          [](const PageUnusable& e) { return e.reason; },
          [](const Io& e) { return e.error.message(); },
          [](const Write& e) { return fmt::format("cannot write the output: {}", e.text); },
          [](const ColorantMissing& e) {
            // Unlike the page number, the colorant index is printed as it is stored.
            return fmt::format("colorant {} does not exist; the page has {} colorants",
                               e.colorant_index, e.colorant_count);
          },
          [](const ColorProfile& e) {
            return fmt::format("cannot use the color profile: {}", e.text);
          },
          [](const Inner& e) { return e.text; },
      },
      value);
}

}  // namespace tunsel
