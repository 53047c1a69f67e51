/*
 * Turns the compiled-in resource files into what the widgets show: tinted icon pixmaps, the
 * two-part brand logo and the application fonts. Drawings go through one path: load_embedded_asset
 * reads the SVG bytes, tinted_svg paints them in one colour, and the result is kept in Qt's global
 * pixmap cache under a key made of what shaped it. Only the icon and brand tables can be loaded or
 * listed by path; the fonts are reached through register_builtin_fonts alone. The pixmaps and
 * their cache belong to the main thread, after the application object exists.
 */
#include "tunsel-app-ui/assets.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <array>
#include <cstdio>

namespace tunsel::app {
namespace {

// Indexed by the numeric value of Icon in icon_asset_path, so the order must follow the
// enumerators; an entry in the wrong place shows the wrong picture without any error.
constexpr std::array<std::string_view, kIconCount> kIconPaths{
    "icons/panel-left.svg",
    "icons/folder-open.svg",
    "icons/chevron-left.svg",
    "icons/chevron-right.svg",
    "icons/chevron-down.svg",
    "icons/zoom-in.svg",
    "icons/zoom-out.svg",
    "icons/maximize.svg",
    "icons/move-horizontal.svg",
    "icons/files.svg",
    "icons/layers.svg",
    "icons/shield-check.svg",
    "icons/eye.svg",
    "icons/eye-off.svg",
    "icons/triangle-alert.svg",
    "icons/circle-check.svg",
    "icons/info.svg",
    "icons/wrench.svg",
    "icons/settings.svg",
    "icons/ruler-dimension-line.svg",
    "icons/x.svg",
    "icons/plus.svg",
    "icons/file.svg",
    "icons/download.svg",
};
// Order matters here too: the logo paints entry 0 in the accent tint and entry 1, the wordmark,
// over it.
constexpr std::array<std::string_view, 2> kBrandPaths{"brand/logo-symbol.svg",
                                                      "brand/logo-wordmark.svg"};
constexpr std::array<std::string_view, 4> kFonts{
    "fonts/Geist-Regular.ttf", "fonts/Geist-Medium.ttf", "fonts/Geist-SemiBold.ttf",
    "fonts/GeistMono-Regular.ttf"};

bool is_known(std::string_view path) {
  for (auto p : kIconPaths) {
    if (p == path) return true;
  }
  for (auto p : kBrandPaths) {
    if (p == path) return true;
  }
  return false;
}

QString resource_path(std::string_view path) {
  return QStringLiteral(":/") + QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// fromRgb ignores the alpha bits, so a plain 0x223366 comes out opaque.
QColor colour(Rgb rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

// The SVG drawn into `size` device pixels as a one-colour mask tinted `tint`.
QImage tinted_svg(std::string_view path, QSize size, Rgb tint) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A fresh QImage holds undefined pixels; the fill also makes an asset that cannot be read come
  // out fully transparent at the requested size.
  image.fill(Qt::transparent);
  auto bytes = load_embedded_asset(path);
  if (!bytes) return image;
  QSvgRenderer renderer(*bytes);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  // SourceIn keeps the alpha already drawn and replaces the colour, so the SVG's own colours do
  // not matter and its smoothed edges survive the tint.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), colour(tint));
  return image;
}

class BrandLogo final : public QWidget {
 public:
  BrandLogo(bool dark, int height, QWidget* parent) : QWidget(parent), dark_(dark) {
    // The width follows the artwork's 1048 by 290 proportions, rounded to the nearest pixel: a
    // height of 29 gives 104.8, so 105.
    setFixedSize(static_cast<int>(height * 1048.0 / 290.0 + 0.5), height);
    setObjectName(QStringLiteral("brand-logo"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const qreal dpr = devicePixelRatioF();
    const QSize device(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
    const QString key =
        QStringLiteral("brand/%1/%2x%3").arg(dark_).arg(device.width()).arg(device.height());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
      QImage image = tinted_svg(kBrandPaths[0], device, dark_ ? 0xAABBEE : 0x223366);
      QImage word = tinted_svg(kBrandPaths[1], device, dark_ ? 0xFAFAFA : 0x101114);
      QPainter p(&image);
      p.drawImage(0, 0, word);
      // The painter must let go of the image before its pixels are moved into the pixmap.
      p.end();
      pixmap = QPixmap::fromImage(std::move(image));
      pixmap.setDevicePixelRatio(dpr);
      QPixmapCache::insert(key, pixmap);
    }
    QPainter(this).drawPixmap(0, 0, pixmap);
  }

 private:
  bool dark_;
};

}  // namespace

std::string_view icon_asset_path(Icon icon) { return kIconPaths[static_cast<std::size_t>(icon)]; }

std::optional<QByteArray> load_embedded_asset(std::string_view path) {
  // Paths outside the tables are refused before any resource is opened, so a font path yields
  // nothing here.
  if (!is_known(path)) return std::nullopt;
  QFile file(resource_path(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

std::vector<std::string> list_embedded_assets(std::string_view prefix) {
  std::vector<std::string> paths;
  for (auto p : kIconPaths) {
    if (p.starts_with(prefix)) paths.emplace_back(p);
  }
  for (auto p : kBrandPaths) {
    if (p.starts_with(prefix)) paths.emplace_back(p);
  }
  return paths;
}

QPixmap icon_pixmap(Icon icon, int size, Rgb tint, qreal dpr) {
  const QString key =
      QStringLiteral("icon/%1/%2/%3/%4").arg(static_cast<int>(icon)).arg(size).arg(tint).arg(dpr);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  // Rounded to whole device pixels: size 15 at a ratio of 1.5 is 22.5 and becomes 23. Setting the
  // ratio on the pixmap afterwards makes it draw at its logical size again.
  const int device = static_cast<int>(size * dpr + 0.5);
  pixmap = QPixmap::fromImage(tinted_svg(icon_asset_path(icon), QSize(device, device), tint));
  pixmap.setDevicePixelRatio(dpr);
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QWidget* icon_element(Icon icon, int size, Rgb tint, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  label->setPixmap(icon_pixmap(icon, size, tint, label->devicePixelRatioF()));
  label->setTextFormat(Qt::PlainText);
  return label;
}

QWidget* brand_logo(const Palette& palette, int height, QWidget* parent) {
  // The logo keeps the light or dark variant it was built with; a theme change needs a new widget.
  return new BrandLogo(palette.dark, height, parent);
}

void register_builtin_fonts() {
  for (std::string_view font : kFonts) {
    // A refused font gives -1; it is reported and the remaining ones are still tried.
    if (QFontDatabase::addApplicationFont(resource_path(font)) < 0) {
      std::fprintf(stderr, "cannot load the built-in fonts: %.*s was refused\n",
                   static_cast<int>(font.size()), font.data());
    }
  }
}

}  // namespace tunsel::app
