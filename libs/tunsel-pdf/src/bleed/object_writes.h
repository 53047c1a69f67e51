// The object changes of the bleed writers as edit results: a refused change is "write-failed"
// with the library's text.
#pragma once

#include <string_view>

#include "platform/pdf/edit_object.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf::bleed {

inline EditResult<void> written(const platform::pdf::PdfStatus& status) {
  if (!status) return edit_failure("write-failed", status.error().message);
  return {};
}

inline EditResult<void> put(const platform::pdf::Object& dict, std::string_view key,
                            const platform::pdf::Object& value) {
  return written(platform::pdf::set_entry(dict, key, value));
}

inline EditResult<void> push(const platform::pdf::Object& array,
                             const platform::pdf::Object& value) {
  return written(platform::pdf::push_item(array, value));
}

}  // namespace tunsel::pdf::bleed
