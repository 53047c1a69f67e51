/*
 * Shows the document's pages as a scrolling column of cards with thumbnail, number and size. The
 * model knows no more than how many rows there are; the delegate looks up the rest in the viewer
 * while painting, so a plain viewport update is enough to show new thumbnails or another current
 * page. A click asks the viewer to change page, and sync later scrolls that page into view.
 * Scrolling goes the other way: it reports the visible range and requests thumbnails at the
 * screen's resolution.
 */
#include "tunsel-app-ui/pages_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app-ui/qt_ui_image.h"
#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/unit_format.h"

namespace tunsel::app {
namespace {

constexpr int kItemHeight = 196;

// The card inside its 196-pixel row: 8 pixels in at the sides, 4 at the top and bottom.
QRect card_rect(const QRect& row) { return row.adjusted(8, 4, -8, -4); }

// Holds references, not copies, to the viewer and the strip's theme. A theme assigned in
// PagesStrip::sync is therefore used at the next paint, and both objects must outlive the
// delegate.
class PageItemDelegate final : public QStyledItemDelegate {
 public:
  PageItemDelegate(const Viewer& viewer, const Theme& theme, QObject* parent)
      : QStyledItemDelegate(parent), viewer_(viewer), theme_(theme) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), kItemHeight);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto page = static_cast<std::uint64_t>(index.row());
    const QRect card = card_rect(option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool current = page == viewer_.view().page_index;
    if (current || (option.state & QStyle::State_MouseOver)) {
      p->setPen(Qt::NoPen);
      p->setBrush(QColor::fromRgb(theme_.fill));
      p->drawRoundedRect(card, 12, 12);
    }
    const QRect frame(card.center().x() - 48, card.top() + 8, 96, 124);
    const auto& thumbs = viewer_.current().thumbnails;
    // Thumbnails arrive later than the page count, so the list may be shorter than the row number
    // or hold an empty entry. Such pages get the placeholder.
    const QImage* thumb = page < thumbs.size() ? qimage_of(thumbs[page].get()) : nullptr;
    if (thumb != nullptr && !thumb->isNull()) {
      // Fits the image inside the frame without distortion: a 200 by 100 thumbnail becomes 96 by
      // 48 and is then centred.
      QSizeF size = QSizeF(thumb->size()).scaled(QSizeF(frame.size()), Qt::KeepAspectRatio);
      QRectF target(QPointF(0, 0), size);
      target.moveCenter(QRectF(frame).center());
      p->setRenderHint(QPainter::SmoothPixmapTransform);
      p->drawImage(target, *thumb);
    } else {
      QRectF placeholder(0, 0, 72, 111.6);
      placeholder.moveCenter(QRectF(frame).center());
      p->setPen(QColor::fromRgb(theme_.border));
      p->setBrush(QColor::fromRgb(theme_.surface_alt));
      p->drawRect(placeholder);
    }
    QFont number(QStringLiteral("Geist Mono"));
    number.setPixelSize(12);
    number.setWeight(current ? QFont::DemiBold : QFont::Medium);
    p->setFont(number);
    p->setPen(QColor::fromRgb(theme_.text));
    // QRect::bottom() is the last pixel inside, not the one after it. With the card's top at 0,
    // the frame ends at 131, the number runs from 137 to 152 and the size from 154 to 169, which
    // fits the card's 188 pixels.
    const QRect number_rect(card.left(), frame.bottom() + 6, card.width(), 16);
    p->drawText(number_rect, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(page + 1));
    if (const PageFacts* facts = viewer_.page_facts(page)) {
      // The trim box gives the size of the finished piece; a page without one falls back to the
      // page box.
      const Box box = facts->boxes.trim.value_or(facts->boxes.page);
      QFont small = p->font();
      small.setFamily(QStringLiteral("Geist"));
      small.setWeight(QFont::Normal);
      p->setFont(small);
      p->setPen(QColor::fromRgb(theme_.muted));
      const QString text =
          QString::fromStdString(format_size_in_unit(viewer_.settings.unit, box.width, box.height));
      const QRect size_rect(card.left(), number_rect.bottom() + 2, card.width(), 16);
      p->drawText(size_rect, Qt::AlignHCenter | Qt::AlignVCenter,
                  p->fontMetrics().elidedText(text, Qt::ElideRight, size_rect.width()));
    }
    p->restore();
  }

 private:
  const Viewer& viewer_;
  const Theme& theme_;
};

}  // namespace

void PagesModel::set_count(int count) {
  // Sync calls this each time. A needless reset would make the view drop its state and lay out its
  // items again.
  if (count == count_) return;
  beginResetModel();
  count_ = count;
  endResetModel();
}

void PagesModel::repaint_all() {
  // An empty model has no first or last index to report.
  if (count_ > 0) Q_EMIT dataChanged(index(0), index(count_ - 1));
}

PagesStrip::PagesStrip(Viewer& viewer, QWidget* parent)
    : QWidget(parent), viewer_(viewer), theme_(light_theme()) {
  setObjectName(QStringLiteral("pages-strip"));
  setFixedWidth(static_cast<int>(kPagesStripWidth));
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  // The one pixel on the left leaves room for the border drawn by the style sheet.
  column->setContentsMargins(1, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("pages-header"));
  header->setFixedHeight(40);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(8);
  header_icon_ = icon_element(Icon::Files, 16, theme_.muted, header);
  row->addWidget(header_icon_);
  title_ = new QLabel(header);
  title_->setTextFormat(Qt::PlainText);
  title_->setStyleSheet(QStringLiteral("font-weight:600"));
  row->addWidget(title_, 1);
  column->addWidget(header);

  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("pages"));
  list_->setModel(&model_);
  // Lets the view measure one row and reuse the result, which holds because sizeHint gives the
  // same height for any page.
  list_->setUniformItemSizes(true);
  // This passes the member theme_, which the delegate keeps referring to.
  list_->setItemDelegate(new PageItemDelegate(viewer_, theme_, list_));
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setMinimumHeight(kItemHeight);
  list_->setCursor(Qt::PointingHandCursor);
  list_->setMouseTracking(true);
  // Without hover events the viewport would not repaint as the pointer moves from card to card.
  list_->viewport()->setAttribute(Qt::WA_Hover);
  column->addWidget(list_, 1);
  note_ = panel_label(theme_, QString(), true, this);
  column->addWidget(note_);
  // Pushes the note to the top while the list is hidden.
  column->addStretch();
  connect(list_, &QListView::clicked, this,
          [this](const QModelIndex& index) { viewer_.go_to_page(index.row()); });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { report_visible_pages(); });
}

void PagesStrip::sync(const Theme& theme, Language language) {
  const bool restyle = styled_background_ != theme.background;
  // Assigned even when the style sheets stay, because the delegate paints from this copy.
  theme_ = theme;
  if (restyle) {
    styled_background_ = theme.background;
    setStyleSheet(QStringLiteral("#pages-strip{background:%1;border-left:1px solid %2}"
                                 "#pages-header{border-bottom:1px solid %2}"
                                 "QListView{background:%1}")
                      .arg(css_colour(theme.surface), css_colour(theme.border)));
    note_->setStyleSheet(QStringLiteral("font-size:12px;color:%1;padding:2px 16px 10px 16px")
                             .arg(css_colour(theme.muted)));
  }
  title_->setText(QString::fromStdString(std::string(lookup_translation(language, "Pages"))));
  const bool open = viewer_.current().document != nullptr;
  list_->setVisible(open);
  note_->setVisible(!open);
  if (!open) {
    note_->setText(
        QString::fromStdString(std::string(lookup_translation(language, "No file is open."))));
  }
  // Qt models count rows in int, so the 64-bit page count is capped before the cast.
  const auto count =
      static_cast<int>(std::min<std::uint64_t>(viewer_.view().page_count, INT32_MAX));
  model_.set_count(open ? count : 0);
  list_->viewport()->update();
  // Scrolls when the current page has changed, not at each sync, so a user who scrolled elsewhere
  // is not pulled back. The model already has its new count here, which the index needs.
  if (shown_page_ != viewer_.view().page_index && open && count > 0) {
    shown_page_ = viewer_.view().page_index;
    list_->scrollTo(model_.index(static_cast<int>(shown_page_)), QAbstractItemView::EnsureVisible);
  }
}

std::vector<ShownControl> PagesStrip::shown_controls() const {
  std::vector<ShownControl> out;
  if (!isVisible() || !list_->isVisible()) return out;
  const QWidget* port = list_->viewport();
  const QRect area(port->mapToGlobal(QPoint(0, 0)), port->size());
  for (int row = 0; row < model_.rowCount(QModelIndex()); ++row) {
    const QRect item = list_->visualRect(model_.index(row));
    // Item rectangles are relative to the viewport and run downwards: rows above it are skipped,
    // and the first one below it ends the search.
    if (item.bottom() < 0) continue;
    if (item.top() > port->height()) break;
    const QRect card = card_rect(item);
    // Cuts the card to its visible part in screen coordinates. A row that shows no more than its
    // margin gives an empty rectangle and is left out.
    const QRect shown = QRect(port->mapToGlobal(card.topLeft()), card.size()) & area;
    if (!shown.isEmpty()) {
      out.push_back({QStringLiteral("page-%1").arg(row), shown, QString::number(row + 1)});
    }
  }
  return out;
}

void PagesStrip::report_visible_pages() {
  if (!isVisible() || !list_->isVisible() || model_.rowCount(QModelIndex()) == 0) {
    // An empty range tells the viewer that no page is in sight.
    viewer_.set_visible_pages(0, 0);
    return;
  }
  const QRect area = list_->viewport()->rect();
  const QModelIndex first = list_->indexAt(QPoint(area.width() / 2, area.top()));
  QModelIndex last = list_->indexAt(QPoint(area.width() / 2, area.bottom()));
  if (!first.isValid()) return;
  // The bottom point hits no row when the pages do not fill the viewport. Three pages take 588
  // pixels, so in a view 800 high the last row, 2, is used.
  if (!last.isValid()) last = model_.index(model_.rowCount(QModelIndex()) - 1);
  // The end is exclusive: rows 0 to 2 are sent as 0 and 3.
  viewer_.set_visible_pages(static_cast<std::uint64_t>(first.row()),
                            static_cast<std::uint64_t>(last.row()) + 1);
  // The thumbnail frame is 96 logical pixels wide, which makes 144 device pixels at a ratio of
  // 1.5. The value is clamped first because casting a double outside the target's range is
  // undefined.
  const double width = 96 * devicePixelRatioF();
  viewer_.request_thumbnails(static_cast<std::uint32_t>(std::clamp(width, 0.0, 4294967295.0)));
}

}  // namespace tunsel::app
