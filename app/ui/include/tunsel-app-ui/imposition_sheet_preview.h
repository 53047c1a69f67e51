// The drawn press sheet of a setup: white paper in the border colour, the item positions in
// the fixed accent blue and the AeroCut blocks in the foreground colour. The widget keeps
// its plan and plans again only when the setup, the space or the colours change.
#pragma once

#include <QWidget>
#include <optional>

#include "tunsel-app/imposition/sheet_preview.h"
#include "tunsel-app/theme.h"

namespace tunsel::app {

class SheetPreview final : public QWidget {
 public:
  explicit SheetPreview(QWidget* parent = nullptr);
  // Fits the sheet into `width` × `height` px; the widget takes the sheet's scaled size.
  void show_setup(const Setup& setup, float width, float height, const Theme& theme);
  const SheetPreviewShape& shape() const { return shape_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Setup> setup_;
  float width_ = 0;
  float height_ = 0;
  Rgb border_ = 0;
  Rgb foreground_ = 0;
  Rgb positions_ = 0;
  SheetPreviewShape shape_;
};

// A new sheet drawing of `setup` in at most `width` × `height` px.
SheetPreview* paint_sheet_preview(const Setup& setup, float width, float height, const Theme& theme,
                                  QWidget* parent = nullptr);

}  // namespace tunsel::app
