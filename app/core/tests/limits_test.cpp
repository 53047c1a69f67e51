// The desktop program's bounds, each taken at the limit and one past it. The file-open
// request's size is refused by the primary in single_instance_test.cpp.
#include "tunsel-app/limits.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "tunsel-app/settings.h"
#include "tunsel-app/view/view_render.h"

namespace tunsel::app {
namespace {

// A settings file of the limit's size is read (white space after the record counts); one
// byte more is not read and the defaults are used.
TEST(AppLimits, SettingsFileSize) {
  const auto dir = testing::fresh_folder("limits_test");
  const auto path = dir / "settings.json";
  const std::string record = R"({"unit": "in"})";
  for (const std::size_t size :
       {limits::kMaxSettingsFileBytes, limits::kMaxSettingsFileBytes + 1}) {
    SCOPED_TRACE(size);
    testing::write_text(path, record + std::string(size - record.size(), ' '));
    const LoadedSettings loaded = load_settings(path);
    if (size <= limits::kMaxSettingsFileBytes) {
      EXPECT_FALSE(loaded.notice);
      EXPECT_EQ(loaded.settings.unit, LengthUnit::Inches);
    } else {
      ASSERT_TRUE(loaded.notice);
      EXPECT_EQ(loaded.settings, Settings{});
    }
  }
}

// The view image's resolution is lowered until the page has no more pixels, and no longer a
// side, than the limits allow; a page within both keeps its resolution.
TEST(AppLimits, ViewImageSize) {
  struct Case {
    const char* name;
    double width_pt, height_pt, dpi;
    bool lowered;
  };
  const Case cases[] = {
      {"within both", 612, 792, 144, false},
      {"too many pixels", 2000, 2000, 300, true},
      {"too long a side", 14400, 10, 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double dpi = capped_page_dpi(c.width_pt, c.height_pt, c.dpi);
    const double w = c.width_pt / 72 * dpi, h = c.height_pt / 72 * dpi;
    EXPECT_LE(w * h, limits::kMaxViewImagePixels);
    EXPECT_LE(std::max(w, h), limits::kMaxViewImageSide + 1);
    EXPECT_EQ(dpi < c.dpi, c.lowered);
  }
}

}  // namespace
}  // namespace tunsel::app
