// The shadings MuPDF loads into its resource store for sh operators and shading patterns.
//
// The recorder reads shadings from their objects and never uses MuPDF's, which take about
// 34 KB each in the store, whatever the shading holds. A page of thousands of small gradients
// would keep them all, and a page that paints one gradient thousands of times would load it
// thousands of times if each were dropped after use. So the last few used stay stored, and
// the one used longest ago leaves the store when another comes in.
#pragma once

#include <cstddef>

#include <mupdf/pdf.h>

namespace tunsel::platform::pdf::detail {

class KeptShadings {
 public:
  static constexpr std::size_t kKept = 16;

  KeptShadings() = default;
  KeptShadings(const KeptShadings&) = delete;
  KeptShadings& operator=(const KeptShadings&) = delete;

  // After MuPDF loaded the shading stored under `key` (the resource entry as written: MuPDF
  // stores a referenced shading under its object number). Null is ignored.
  void used(fz_context* ctx, pdf_obj* key);

  // Drops every kept shading from the store, at the end of the content.
  void forget_all(fz_context* ctx);

  std::size_t size() const { return count_; }

 private:
  pdf_obj* keys_[kKept] = {};  // most recently used first, each held
  std::size_t count_ = 0;
};

}  // namespace tunsel::platform::pdf::detail
