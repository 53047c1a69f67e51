/*
 * Checks which shadings stay in MuPDF's store as more are used than KeptShadings holds. The test
 * loads them in turn, records after each phase which keys the store still finds, and compares the
 * records once the guarded block has ended. Everything that needs the fz_context, including
 * emptying the keeper and dropping the keys, happens inside that block.
 */
#include "interpreter/kept_shadings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guard.h"
#include "platform/pdf/document.h"
#include "support/pdf_builder.h"

namespace tunsel::platform::pdf::detail {
namespace {

using testing::PdfBuilder;

// Four more than are kept, so one pass over them all pushes out shadings 0 to 3.
constexpr int kShadings = KeptShadings::kKept + 4;

// A file of kShadings axial shadings, objects 3 onwards.
std::shared_ptr<const std::vector<std::uint8_t>> shadings_file() {
  PdfBuilder pdf = PdfBuilder::with_pages({"/MediaBox [0 0 10 10]"});
  for (int i = 0; i < kShadings; ++i) {
    // The keys built in the test use the same 4 + i numbering, so the two must change together.
    pdf.object(4 + i,
               "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] /Function << "
               "/FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>");
  }
  return pdf.bytes();
}

// Loads shading i as the interpreter's MuPDF does, into the store, and hands the key on.
void load(fz_context* ctx, pdf_document* doc, KeptShadings& kept, std::vector<pdf_obj*>& keys,
          int i) {
  // Drops the caller's reference at once, so the test itself keeps no shading alive.
  fz_drop_shade(ctx, pdf_load_shading(ctx, doc, keys[i]));
  kept.used(ctx, keys[i]);
}

bool stored(fz_context* ctx, pdf_obj* key) {
  // A hit comes back with a reference of its own, which has to be dropped; afterwards the pointer
  // is only compared with null.
  fz_shade* shade = static_cast<fz_shade*>(pdf_find_item(ctx, fz_drop_shade_imp, key));
  fz_drop_shade(ctx, shade);
  return shade != nullptr;
}

TEST(KeptShadings, TheLastUsedStayInTheStoreAndTheOldestLeaves) {
  auto opened = Document::open_bytes(shadings_file());
  ASSERT_TRUE(opened);
  auto* doc = static_cast<pdf_document*>(opened->raw());
  KeptShadings kept;
  std::vector<bool> found(kShadings);
  std::vector<bool> found_after_reuse(kShadings);
  std::vector<bool> found_at_end(kShadings);
  std::size_t held = 0;
  ASSERT_TRUE(guarded([&](fz_context* ctx) {
    std::vector<pdf_obj*> keys;
    for (int i = 0; i < kShadings; ++i) keys.push_back(pdf_new_indirect(ctx, doc, 4 + i, 0));
    for (int round = 0; round < 3; ++round) load(ctx, doc, kept, keys, 0);  // reused: kept once
    for (int i = 1; i < kShadings; ++i) load(ctx, doc, kept, keys, i);
    for (int i = 0; i < kShadings; ++i) found[i] = stored(ctx, keys[i]);
    // Used again, the oldest kept one becomes the newest, and the next oldest leaves for a
    // shading used earlier still.
    const int oldest = kShadings - static_cast<int>(KeptShadings::kKept);
    kept.used(ctx, keys[oldest]);
    load(ctx, doc, kept, keys, 0);
    for (int i = 0; i < kShadings; ++i) found_after_reuse[i] = stored(ctx, keys[i]);
    held = kept.size();
    kept.forget_all(ctx);
    for (int i = 0; i < kShadings; ++i) found_at_end[i] = stored(ctx, keys[i]);
    for (pdf_obj* key : keys) pdf_drop_obj(ctx, key);
  }));
  const int oldest = kShadings - static_cast<int>(KeptShadings::kKept);
  for (int i = 0; i < kShadings; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i], i >= oldest);
    // With oldest = 4, reusing 4 leaves 5 next to go, and loading 0 pushes it out: 0, 4 and 6
    // upwards remain.
    EXPECT_EQ(found_after_reuse[i], i == 0 || i == oldest || i > oldest + 1);
    EXPECT_FALSE(found_at_end[i]);
  }
  EXPECT_EQ(held, KeptShadings::kKept);
}

}  // namespace
}  // namespace tunsel::platform::pdf::detail
