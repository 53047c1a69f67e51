// The canvas host: the page with its overview, its tiles at device pixels and the page boxes,
// or the empty state (logo and text, or the status message). Pointer presses and the wheel go
// to the viewer; the canvas reports its laid-out bounds back to it.
#pragma once

#include <QLabel>
#include <QWheelEvent>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class PageCanvas final : public QWidget {
 public:
  PageCanvas(Viewer& viewer, QWidget* parent);

  // Brings the empty state, the cursor and the colours up to date and asks for a paint.
  void sync(const Theme& theme, Language language);
  QString empty_text() const;
  bool shows_page() const { return shows_page_; }
  // The page's rectangle in canvas coordinates, as last painted.
  QRectF page_rect() const { return page_rect_; }
  std::function<void()> on_bounds_changed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void report_bounds();

  struct PaintKey {
    bool page = false;
    Rgb background = 0;
    bool page_boxes = false;
    const void* overview = nullptr;
    std::uint64_t page_index = 0;
    std::array<float, 3> view{};  // zoom, scroll
    std::vector<const void*> tiles;
    friend bool operator==(const PaintKey&, const PaintKey&) = default;
  };

  Viewer& viewer_;
  std::optional<PaintKey> painted_;
  Theme theme_;
  bool shows_page_ = false;
  QRectF page_rect_;
  QWidget* empty_ = nullptr;
  QWidget* logo_ = nullptr;
  bool logo_dark_ = false;
  QLabel* empty_text_ = nullptr;
};

PointerEvent pointer_event(const QWidget& window, QPointF global, Qt::MouseButtons buttons,
                           Qt::KeyboardModifiers modifiers);
// A wheel turn in the viewer's terms: pixel deltas where the device gives them, else lines.
WheelEvent wheel_event(const QWidget& window, const QWheelEvent& event);

}  // namespace tunsel::app
