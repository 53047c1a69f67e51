// What the window draws besides text and pages, built into the program as Qt resources: the
// 24 line icons, the two drawings of the brand logo and the four interface fonts.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-app/theme.h"

namespace tunsel::app {

enum class Icon : std::uint8_t {
  PanelLeft,
  FolderOpen,
  ChevronLeft,
  ChevronRight,
  ChevronDown,
  ZoomIn,
  ZoomOut,
  Maximize,
  MoveHorizontal,
  Files,
  Layers,
  ShieldCheck,
  Eye,
  EyeOff,
  TriangleAlert,
  CircleCheck,
  Info,
  Wrench,
  Settings,
  RulerDimensionLine,
  X,
  Plus,
  File,
  Download,
};

inline constexpr std::size_t kIconCount = 24;

// "icons/panel-left.svg", …
std::string_view icon_asset_path(Icon icon);

// The bytes of the asset at exactly this path ("icons/x.svg", "brand/logo-symbol.svg"); none
// for any other spelling.
std::optional<QByteArray> load_embedded_asset(std::string_view path);
// The asset paths that begin with `prefix`: icons in their order, then the brand drawings.
std::vector<std::string> list_embedded_assets(std::string_view prefix);

// The icon drawn at `size` logical pixels in one colour, from the pixmap cache after the
// first time.
QPixmap icon_pixmap(Icon icon, int size, Rgb colour, qreal device_pixel_ratio);

// A fixed-size label showing the icon.
QWidget* icon_element(Icon icon, int size, Rgb colour, QWidget* parent = nullptr);

// The brand symbol with the wordmark beside it, `height` high and 1048/290 as wide, in the
// colours of the palette's dark flag.
QWidget* brand_logo(const Palette& palette, int height, QWidget* parent = nullptr);

// Hands the four fonts to the application; prints "cannot load the built-in fonts: …" on
// standard error when one is refused, and goes on.
void register_builtin_fonts();

}  // namespace tunsel::app
