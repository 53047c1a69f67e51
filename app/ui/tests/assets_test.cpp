/*
 * Checks asset lookup and listing, the tinted icon cache, the size check on image buffers, and
 * that window labels treat file names as plain text. Tests that need Qt's application object call
 * qt_app first.
 */
#include "tunsel-app-ui/assets.h"

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "tunsel-app-ui/main_window.h"
#include "tunsel-app-ui/qt_ui_image.h"

namespace tunsel::app {
namespace {

TEST(EmbeddedAssets, ExactPathsOnlyAndListsInOrder) {
  testing::qt_app();
  auto x = load_embedded_asset("icons/x.svg");
  ASSERT_TRUE(x);
  EXPECT_NE(x->indexOf("viewBox=\"0 0 24 24\""), -1);
  // Wrong case, a leading slash, a backslash and an unknown name must each miss.
  for (std::string_view bad : {"icons/X.svg", "/icons/x.svg", "icons\\x.svg", "icons/nope.svg"}) {
    EXPECT_FALSE(load_embedded_asset(bad)) << bad;
  }
  EXPECT_EQ(list_embedded_assets("brand/"),
            (std::vector<std::string>{"brand/logo-symbol.svg", "brand/logo-wordmark.svg"}));
  const auto icons = list_embedded_assets("icons/");
  // An ASSERT, because the loop below indexes the list up to kIconCount. It also ties the listing
  // order to the Icon enum.
  ASSERT_EQ(icons.size(), kIconCount);
  for (std::size_t i = 0; i < kIconCount; ++i) {
    EXPECT_EQ(icons[i], icon_asset_path(static_cast<Icon>(i)));
    EXPECT_TRUE(load_embedded_asset(icons[i])) << icons[i];
  }
  EXPECT_EQ(list_embedded_assets("").size(), 26u);
  EXPECT_TRUE(list_embedded_assets("fonts/").empty());

  // A tinted icon is drawn once and then comes from the pixmap cache.
  const QPixmap a = icon_pixmap(Icon::X, 16, 0x123456, 1);
  const QPixmap b = icon_pixmap(Icon::X, 16, 0x123456, 1);
  EXPECT_EQ(a.cacheKey(), b.cacheKey());
  EXPECT_EQ(brand_logo(light_theme(), 26)->width(), 94);
}

TEST(MakeRgbaImage, RefusesSizesTheBytesDoNotHold) {
  // One byte short of 2 * 2 * 4 = 16.
  EXPECT_FALSE(make_rgba_image(2, 2, std::vector<std::uint8_t>(15)));
  // Here width * height * 4 exceeds 64 bits, so a wrapped product must not pass.
  EXPECT_FALSE(make_rgba_image(0xFFFFFFFF, 0xFFFFFFFF, std::vector<std::uint8_t>(16)));
  auto image = make_rgba_image(2, 2, std::vector<std::uint8_t>(16, 0xFF));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 2u);
  EXPECT_NE(image->id(), make_rgba_image(1, 1, std::vector<std::uint8_t>(4))->id());
}

TEST(MainWindow, LabelsShowFileNamesAsPlainText) {
  testing::qt_app();
  MainWindow window(nullptr);
  // The missing file brings up an error message that contains the tag-like name.
  window.open_path("/no/such/<img src=x>.pdf");
  window.sync();
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
  EXPECT_NE(window.shown_text().indexOf("<img src=x>.pdf: "), -1);
}

}  // namespace
}  // namespace tunsel::app
