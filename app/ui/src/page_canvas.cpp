/*
 * Shows the current page, or a message when there is none, and hands presses and wheel turns to
 * the viewer. Sync decides between the two, keeps the answer in shows_page_ for painting and
 * input, and asks for a repaint when the paint key differs from the last one. Painting builds up
 * from the shadow through the paper, the overview image and the sharp tiles to the page boxes.
 * Pointer positions and the canvas bounds both reach the viewer in window coordinates, so it can
 * compare them directly.
 */
#include "tunsel-app-ui/page_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app-ui/qt_ui_image.h"
#include "tunsel-app-ui/sidebar_sections.h"
#include "tunsel-app-ui/widgets.h"

namespace tunsel::app {
namespace {

constexpr std::string_view kEmptyState = "Open a PDF file (Ctrl+O), or drop one here.";
constexpr double kBoxTolerance = 0.05;

// One side that is off by more than the tolerance is enough: a shift of 0.06 counts as different,
// one of 0.04 does not. This hides boxes that differ from the page by rounding alone.
bool differs_from_page(const Box& box, const Box& page) {
  return std::abs(box.x - page.x) > kBoxTolerance || std::abs(box.y - page.y) > kBoxTolerance ||
         std::abs(box.width - page.width) > kBoxTolerance ||
         std::abs(box.height - page.height) > kBoxTolerance;
}

}  // namespace

PointerEvent pointer_event(const QWidget& window, QPointF global, Qt::MouseButtons buttons,
                           Qt::KeyboardModifiers modifiers) {
  // Going through global coordinates gives the same result whichever child widget received the
  // event.
  const QPointF p = window.mapFromGlobal(global);
  PointerEvent e;
  e.x = static_cast<float>(p.x());
  e.y = static_cast<float>(p.y());
  e.left = buttons & Qt::LeftButton;
  e.middle = buttons & Qt::MiddleButton;
  // Qt swaps Control and Meta on macOS, so accepting both makes the Command and the Control key
  // work there.
  e.ctrl = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
  e.shift = modifiers & Qt::ShiftModifier;
  return e;
}

WheelEvent wheel_event(const QWidget& window, const QWheelEvent& event) {
  WheelEvent e;
  e.pointer = pointer_event(window, event.globalPosition(), event.buttons(), event.modifiers());
  // Touchpads can report exact pixels, which are preferred. Otherwise the angle comes in eighths
  // of a degree, 120 for one notch of a common wheel, so 240 becomes 2 and a fine wheel's 60
  // becomes 0.5. The in_lines flag tells the receiver which unit it got.
  if (!event.pixelDelta().isNull()) {
    e.dx = static_cast<float>(event.pixelDelta().x());
    e.dy = static_cast<float>(event.pixelDelta().y());
  } else {
    e.dx = static_cast<float>(event.angleDelta().x()) / 120;
    e.dy = static_cast<float>(event.angleDelta().y()) / 120;
    e.in_lines = true;
  }
  return e;
}

PageCanvas::PageCanvas(Viewer& viewer, QWidget* parent)
    : QWidget(parent), viewer_(viewer), theme_(light_theme()) {
  setObjectName(QStringLiteral("canvas"));
  setMouseTracking(true);
  setMinimumWidth(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  empty_ = new QWidget(this);
  auto* layout = new QVBoxLayout(empty_);
  layout->setAlignment(Qt::AlignCenter);
  layout->setSpacing(20);
  logo_ = brand_logo(theme_, 72, empty_);
  layout->addWidget(logo_, 0, Qt::AlignHCenter);
  empty_text_ = new QLabel(empty_);
  empty_text_->setTextFormat(Qt::PlainText);
  empty_text_->setAlignment(Qt::AlignCenter);
  empty_text_->setWordWrap(true);
  layout->addWidget(empty_text_);
}

QString PageCanvas::empty_text() const { return shows_page_ ? QString() : empty_text_->text(); }

void PageCanvas::sync(const Theme& theme, Language language) {
  theme_ = theme;
  const TabState& s = viewer_.current();
  // Both are needed: the overview is drawn under the tiles, and the page size gives the paper its
  // rectangle.
  shows_page_ = s.overview.has_value() && viewer_.page_size().has_value();
  empty_->setVisible(!shows_page_);
  if (!shows_page_) {
    // A status message wins over the other texts. Without one, a missing or empty document gets
    // the invitation to open a file, and a document whose page is not ready gets the rendering
    // note.
    const bool no_document = !s.document || s.view.page_count == 0;
    QString text;
    if (!s.status_message && no_document) {
      text = QString::fromStdString(std::string(lookup_translation(language, kEmptyState)));
    } else if (s.status_message) {
      text = QString::fromStdString(*s.status_message);
    } else {
      text = QString::fromStdString(std::string(lookup_translation(language, "Rendering…")));
    }
    if (empty_text_->text() != text) empty_text_->setText(text);
    const bool logo = !s.status_message && no_document;
    // The logo is built for a light or a dark theme, so a change needs a new widget. This is done
    // while the logo is wanted; until then logo_dark_ may lag behind the theme.
    if (logo && logo_dark_ != theme.dark) {
      auto* replacement = brand_logo(theme, 72, empty_);
      static_cast<QVBoxLayout*>(empty_->layout())->replaceWidget(logo_, replacement);
      delete logo_;
      logo_ = replacement;
      logo_dark_ = theme.dark;
    }
    logo_->setVisible(logo);
    set_css(empty_, QStringLiteral("color:%1").arg(css_colour(theme.muted)));
  }
  // Panning is tested first so that the closed hand also shows during a drag with the inspector
  // on.
  if (viewer_.panning()) {
    setCursor(Qt::ClosedHandCursor);
  } else if (shows_page_) {
    setCursor(s.view.inspector ? Qt::CrossCursor : Qt::OpenHandCursor);
  } else {
    unsetCursor();
  }
  // Painted again only when what it shows changed: an overlay above it (the preset browser)
  // is painted again wherever the canvas is.
  PaintKey key;
  // Images enter the key as addresses for comparison. Without a page the view and tile fields keep
  // their defaults, so a scroll or zoom then causes no repaint.
  key.page = shows_page_;
  key.background = theme.background;
  key.page_boxes = viewer_.settings.page_boxes;
  if (shows_page_) {
    const DocumentView& view = s.view;
    key.overview = s.overview->image.get();
    key.page_index = view.page_index;
    key.view = {view.view.zoom, view.view.scroll_x, view.view.scroll_y};
    for (const PlacedTile& tile : viewer_.frame_tiles()) key.tiles.push_back(tile.image.get());
  }
  if (painted_ == key) return;
  painted_ = std::move(key);
  update();
}

void PageCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgb(theme_.canvas));
  if (!shows_page_) return;
  const auto size = viewer_.page_size();
  const auto origin = viewer_.page_origin_in_canvas();
  if (!size || !origin) return;
  const double s = devicePixelRatioF();
  const double z = viewer_.view().view.zoom;
  // Moves the page origin to a whole device pixel. At a ratio of 1.5 an origin of 10.3 is 15.45
  // device pixels, rounds to 15 and becomes 10.0. Off the grid, the tiles would be resampled and
  // look soft.
  const double left = std::round(origin->first * s) / s;
  const double top = std::round(origin->second * s) / s;
  const QRectF page(left, top, size->width * z, size->height * z);
  page_rect_ = page;

  // Two soft shadow layers under the paper.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 20));
  // The first layer ends 7 pixels below the paper and the second 3, so the shadow is darkest where
  // they overlap near the edge. The paper is painted afterwards and covers the rest.
  p.drawRect(page.adjusted(1, 4 + 1, -1, 4 + 1 + 2));
  p.drawRect(page.adjusted(2, 2, -2, 2 + 1));
  p.fillRect(page, Qt::white);

  p.save();
  p.setClipRect(page);
  // The overview is stretched over the whole page, so a spot whose tile has not arrived looks
  // blurred rather than white. Smoothing is switched off again for the tiles, which need no
  // scaling.
  if (const QImage* overview = qimage_of(viewer_.current().overview->image.get())) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(page, *overview);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  }
  // Tiles one image pixel to one device pixel, from the whole-pixel page origin.
  for (const PlacedTile& tile : viewer_.frame_tiles()) {
    const QImage* image = qimage_of(tile.image.get());
    if (image == nullptr) continue;
    // Tiles lie on a grid of 512 device pixels: at a ratio of 2, column 1 starts 256 logical
    // pixels from the left. The size comes from the image itself, so a smaller tile is not
    // stretched.
    const QRectF target(left + tile.column * 512.0 / s, top + tile.row * 512.0 / s,
                        image->width() / s, image->height() / s);
    p.drawImage(target, *image);
  }
  p.restore();

  if (viewer_.settings.page_boxes) {
    if (const PageFacts* facts = viewer_.page_facts(viewer_.view().page_index)) {
      const auto draw_box = [&](const std::optional<Box>& box, Rgb colour, Qt::PenStyle style) {
        // A box that matches the page would just trace the paper's edge.
        if (!box || !differs_from_page(*box, facts->boxes.page)) return;
        QPen pen(QColor::fromRgb(colour), 1, style);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(left + box->x * z, top + box->y * z, box->width * z, box->height * z));
      };
      draw_box(facts->boxes.bleed, theme_.bleed_box, Qt::DashLine);
      draw_box(facts->boxes.trim, theme_.trim_box, Qt::SolidLine);
    }
  }
}

void PageCanvas::mousePressEvent(QMouseEvent* event) {
  if (!shows_page_) return;
  const PointerEvent e =
      pointer_event(*window(), event->globalPosition(), event->buttons(), event->modifiers());
  // button() is the one that caused this press, while buttons() above holds all that are down at
  // the time.
  if (event->button() == Qt::LeftButton) {
    viewer_.canvas_press(e);
  } else if (event->button() == Qt::MiddleButton) {
    viewer_.begin_pan(e);
  }
}

void PageCanvas::wheelEvent(QWheelEvent* event) {
  // Accepted even without a page, so that the wheel does not scroll a parent widget instead.
  event->accept();
  if (!shows_page_) return;
  viewer_.zoom_by_wheel(wheel_event(*window(), *event));
}

void PageCanvas::resizeEvent(QResizeEvent*) {
  // The canvas has no layout of its own, so the message widget is sized by hand.
  empty_->setGeometry(rect());
  report_bounds();
}

void PageCanvas::moveEvent(QMoveEvent*) { report_bounds(); }

void PageCanvas::report_bounds() {
  const QPoint at = mapTo(window(), QPoint(0, 0));
  // The viewer gets the new bounds before the callback runs, so a listener that asks the viewer
  // sees current values.
  viewer_.set_canvas_bounds(Box{double(at.x()), double(at.y()), double(width()), double(height())});
  if (on_bounds_changed) on_bounds_changed();
}

}  // namespace tunsel::app
