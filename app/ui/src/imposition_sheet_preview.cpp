/*
 * Draws a small outline picture of a setup: the sheet with its slots and blocks. Calling
 * show_setup stores the setup, size and colours and works out the shape, and painting then uses
 * only those stored values.
 */
#include "tunsel-app-ui/imposition_sheet_preview.h"

#include <QPainter>
#include <cmath>

namespace tunsel::app {

SheetPreview::SheetPreview(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SheetPreview::show_setup(const Setup& setup, float width, float height, const Theme& theme) {
  const bool colours_same = border_ == theme.border && foreground_ == theme.foreground() &&
                            positions_ == theme.marker_blue();
  if (setup_ && *setup_ == setup && width_ == width && height_ == height && colours_same) return;
  border_ = theme.border;
  foreground_ = theme.foreground();
  positions_ = theme.marker_blue();
  // A change of colours alone skips this part, so the shape is kept and just painted again.
  if (!setup_ || !(*setup_ == setup) || width_ != width || height_ != height) {
    setup_ = setup;
    width_ = width;
    height_ = height;
    shape_ = sheet_preview_shape(setup, width, height);
    // Rounded up so that a fractional edge is not cut off: a shape 83.2 wide gets a widget 84
    // wide.
    setFixedSize(static_cast<int>(std::ceil(shape_.width)),
                 static_cast<int>(std::ceil(shape_.height)));
  }
  update();
}

void SheetPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF sheet(0, 0, shape_.width, shape_.height);
  // The paper is white in both appearances.
  p.fillRect(sheet, Qt::white);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor::fromRgb(border_), 1));
  p.drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
  const auto outline = [&p](const Box& r) {
    p.drawRect(QRectF(r.x, r.y, r.width, r.height).adjusted(0.5, 0.5, -0.5, -0.5));
  };
  p.setPen(QPen(QColor::fromRgb(positions_), 1));
  // Slots go first so that a block's outline stays on top where the two coincide.
  for (const Box& slot : shape_.slots) outline(slot);
  p.setPen(QPen(QColor::fromRgb(foreground_), 1));
  for (const Box& block : shape_.blocks) outline(block);
}

SheetPreview* paint_sheet_preview(const Setup& setup, float width, float height, const Theme& theme,
                                  QWidget* parent) {
  auto* preview = new SheetPreview(parent);
  preview->show_setup(setup, width, height, theme);
  return preview;
}

}  // namespace tunsel::app
