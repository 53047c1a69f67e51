/*
 * Builds the window's buttons, switches, labels and cards and colours them from a Palette. The
 * factory functions create a widget under the given parent, which then owns it, and return it
 * already styled. StyledButton turns palette and selection into a style sheet plus a tinted icon
 * in restyle, and shortens its label only while painting. ToggleSwitch paints itself and reports
 * clicks, but its state changes only through set_state. Colours pass through css_colour for style
 * sheets and through QColor for palettes and painting.
 */
#include "tunsel-app-ui/widgets.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStylePainter>
#include <QVBoxLayout>

namespace tunsel::app {

// Pads to six hex digits, as a style sheet needs: 0xFF becomes #0000ff and not #ff. A value above
// 0xFFFFFF would give more than six digits.
QString css_colour(Rgb rgb) { return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')); }

QPalette widget_palette(const Palette& p) {
  // fromRgb ignores the top byte and yields an opaque colour, so a plain 0xRRGGBB value works.
  const auto c = [](Rgb rgb) { return QColor::fromRgb(rgb); };
  QPalette q;
  q.setColor(QPalette::Window, c(p.background));
  q.setColor(QPalette::WindowText, c(p.foreground()));
  q.setColor(QPalette::Base, c(p.surface));
  q.setColor(QPalette::AlternateBase, c(p.surface_muted()));
  q.setColor(QPalette::Text, c(p.foreground()));
  q.setColor(QPalette::PlaceholderText, c(p.muted_foreground()));
  q.setColor(QPalette::Button, c(p.surface));
  q.setColor(QPalette::ButtonText, c(p.foreground()));
  q.setColor(QPalette::BrightText, c(p.foreground()));
  q.setColor(QPalette::ToolTipBase, c(p.surface));
  q.setColor(QPalette::ToolTipText, c(p.foreground()));
  q.setColor(QPalette::Highlight, c(p.info()));
  q.setColor(QPalette::HighlightedText, c(p.primary_foreground()));
  // The bevels of scroll bars and frames: border and hover tones around the surface.
  q.setColor(QPalette::Light, c(p.hover()));
  q.setColor(QPalette::Midlight, c(p.hover()));
  q.setColor(QPalette::Mid, c(p.border));
  q.setColor(QPalette::Dark, c(p.border));
  q.setColor(QPalette::Shadow, c(p.border));
  return q;
}

StyledButton::StyledButton(Kind kind, const QString& id, const QString& label,
                           std::optional<Icon> icon, QWidget* parent)
    : QPushButton(label, parent), kind_(kind), icon_(icon) {
  setObjectName(id);
  setCursor(Qt::PointingHandCursor);
  // Clicking a button leaves the keyboard focus where it was, so the window's key handling goes
  // on.
  setFocusPolicy(Qt::NoFocus);
  setFlat(true);
  // The heights here and the corner radii in restyle belong together: each radius is half the
  // height (32 and 16, 30 and 15, 26 and 13), which gives round ends. Change both at once. No icon
  // is set yet, because its colour depends on the palette.
  switch (kind_) {
    case Kind::Icon:
      setFixedSize(32, 32);
      setIconSize(QSize(16, 16));
      break;
    case Kind::Text:
      setFixedHeight(32);
      setIconSize(QSize(16, 16));
      setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
      break;
    case Kind::Small:
      setFixedHeight(30);
      setIconSize(QSize(14, 14));
      setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
      break;
    case Kind::Chip:
      setFixedHeight(26);
      setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      break;
  }
}

void StyledButton::restyle(const Palette& p, bool selected) {
  // Skips the costly style sheet work when nothing changed. A palette is recognised by its
  // background alone, so two palettes that share a background count as the same one here.
  if (styled_background_ == p.background && styled_selected_ == selected) return;
  styled_background_ = p.background;
  styled_selected_ = selected;
  QString css;
  Rgb icon_colour = p.foreground();
  switch (kind_) {
    case Kind::Icon:
      icon_colour = selected ? p.foreground() : p.muted_foreground();
      css = QStringLiteral(
                "QPushButton{border:none;border-radius:16px;background:%1;padding:0}"
                "QPushButton:hover{background:%2}")
                .arg(selected ? css_colour(p.hover()) : QStringLiteral("transparent"),
                     css_colour(p.hover()));
      break;
    case Kind::Text:
      icon_colour = p.primary_foreground();
      css = QStringLiteral(
                "QPushButton{border:none;border-radius:16px;background:%1;color:%2;"
                "padding:0 14px;font-weight:500}")
                .arg(css_colour(p.primary()), css_colour(p.primary_foreground()));
      break;
    // Placeholders are filled by number and not by position, so %4, the text colour, may stand
    // before %3, the hover background.
    case Kind::Small:
      // The label takes the surrounding text colour, which is `foreground` everywhere.
      css = QStringLiteral(
                "QPushButton{border:1px solid %1;border-radius:15px;background:%2;color:%4;"
                "padding:0 12px;font-weight:500}QPushButton:hover{background:%3}")
                .arg(css_colour(p.border), css_colour(selected ? p.hover() : p.surface),
                     css_colour(p.hover()), css_colour(p.foreground()));
      break;
    // A selected chip has no hover rule and looks the same under the pointer; an unselected one
    // only changes its text colour.
    case Kind::Chip:
      css = selected ? QStringLiteral(
                           "QPushButton{border:none;border-radius:13px;background:%1;color:%2;"
                           "padding:0 10px;font-size:12px;font-weight:500}")
                           .arg(css_colour(p.surface), css_colour(p.foreground()))
                     : QStringLiteral(
                           "QPushButton{border:none;border-radius:13px;background:transparent;"
                           "color:%1;padding:0 10px;font-size:12px;font-weight:500}"
                           "QPushButton:hover{color:%2}")
                           .arg(css_colour(p.muted_foreground()), css_colour(p.foreground()));
      break;
  }
  setStyleSheet(css);
  // The colour is part of the pixmap, so the icon has to be made again whenever the style changes.
  if (icon_) {
    const int size = iconSize().width();
    setIcon(QIcon(icon_pixmap(*icon_, size, icon_colour, devicePixelRatioF())));
  }
}

// Gives the space left for the label inside the padding, after the icon and a gap of 4. With
// contents starting at 14 and an icon 16 wide, the label starts at 34. Both shown_text and
// paintEvent measure with it, so the reported text matches the painted one.
QRect StyledButton::label_rect(const QStyleOptionButton& option) const {
  QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  if (!option.icon.isNull()) r.setLeft(r.left() + option.iconSize.width() + 4);
  return r;
}

QString StyledButton::shown_text() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return fontMetrics().elidedText(text(), Qt::ElideRight, label_rect(option).width());
}

// Lets a layout squeeze the button until only the ellipsis is left of its label. A full width of
// 120 with a label of 80 and an ellipsis of 10 gives 50.
QSize StyledButton::minimumSizeHint() const {
  const QSize full = QPushButton::minimumSizeHint();
  if (kind_ == Kind::Icon || text().isEmpty()) return full;
  // Room for the padding, the icon and "…" alone.
  const int label = fontMetrics().horizontalAdvance(text());
  const int ellipsis = fontMetrics().horizontalAdvance(QString(QChar(0x2026)));
  // The minimum matters for a label narrower than the ellipsis, where the sum would exceed the
  // full width.
  return {std::min(full.width(), full.width() - label + ellipsis), full.height()};
}

void StyledButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // Only the local style option gets the shortened text. The button's own text stays whole, so it
  // reappears when the button grows, and the size hints keep measuring the full label.
  option.text = fontMetrics().elidedText(text(), Qt::ElideRight, label_rect(option).width());
  painter.drawControl(QStyle::CE_PushButton, option);
}

ToggleSwitch::ToggleSwitch(const QString& id, bool on, const Palette& palette, QWidget* parent)
    : QWidget(parent), on_(on), palette_(palette) {
  setObjectName(id);
  setFixedSize(36, 20);
  setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::set_state(bool on, const Palette& palette) {
  // As in StyledButton::restyle, the background stands for the whole palette in this comparison.
  if (on == on_ && palette.background == palette_.background) return;
  on_ = on;
  palette_ = palette;
  update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgb(on_ ? palette_.primary() : palette_.border));
  p.drawRoundedRect(rect(), 10, 10);
  p.setBrush(QColor::fromRgb(on_ ? palette_.primary_foreground() : palette_.surface));
  // The knob is 16 wide in a track of 36 by 20 with a margin of 2. Switched on it spans 18 to 34,
  // which leaves the same 2 on the right.
  p.drawEllipse(QRectF(on_ ? 18 : 2, 2, 16, 16));
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the switch does nothing, so a press can be called off by dragging away. The
  // state is not flipped here: the on_click handler has to lead to a set_state call, or the switch
  // keeps its old look.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      on_click) {
    on_click();
  }
}

StyledButton* icon_button(const QString& id, Icon icon, const Palette& palette, bool selected,
                          QWidget* parent) {
  auto* b = new StyledButton(StyledButton::Kind::Icon, id, QString(), icon, parent);
  b->restyle(palette, selected);
  return b;
}

StyledButton* text_button(const QString& id, const QString& label, std::optional<Icon> icon,
                          const Palette& palette, QWidget* parent) {
  auto* b = new StyledButton(StyledButton::Kind::Text, id, label, icon, parent);
  // The selected flag has no effect on the look of this kind, so false is passed.
  b->restyle(palette, false);
  return b;
}

StyledButton* small_button(const QString& id, const QString& label, std::optional<Icon> icon,
                           const Palette& palette, QWidget* parent) {
  auto* b = new StyledButton(StyledButton::Kind::Small, id, label, icon, parent);
  b->restyle(palette, false);
  return b;
}

ToggleSwitch* toggle_switch(const QString& id, bool on, const Palette& palette, QWidget* parent) {
  return new ToggleSwitch(id, on, palette, parent);
}

StyledButton* choice_chip(const QString& id, const QString& label, bool selected,
                          const Palette& palette, QWidget* parent) {
  auto* b = new StyledButton(StyledButton::Kind::Chip, id, label, std::nullopt, parent);
  b->restyle(palette, selected);
  return b;
}

QWidget* settings_choice_row(const QString& title, const QString& description,
                             const Palette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* t = new QLabel(title, row);
  // Without this, QLabel guesses the format and would render text that looks like markup, such as
  // a file name with tags in it.
  t->setTextFormat(Qt::PlainText);
  t->setWordWrap(true);
  t->setStyleSheet(
      QStringLiteral("font-weight:500;color:%1").arg(css_colour(palette.foreground())));
  layout->addWidget(t);
  layout->addWidget(panel_label(palette, description, false, row));
  return row;
}

QLabel* panel_label(const Palette& palette, const QString& text, bool padded, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("font-size:12px;color:%1;%2")
                           .arg(css_colour(palette.muted_foreground()),
                                padded ? QStringLiteral("padding:2px 16px 10px 16px") : QString()));
  return label;
}

QWidget* panel_section_header(const Palette& palette, Icon icon, Rgb icon_colour,
                              const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* holder = new QWidget(row);
  auto* holder_layout = new QVBoxLayout(holder);
  // Moves the icon down by one pixel; the stretch below keeps it at the top when the text wraps
  // over several lines.
  holder_layout->setContentsMargins(0, 1, 0, 0);
  holder_layout->addWidget(icon_element(icon, 16, icon_colour, holder));
  holder_layout->addStretch();
  layout->addWidget(holder, 0, Qt::AlignTop);
  auto* label = new QLabel(text, row);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setMinimumWidth(0);
  label->setStyleSheet(QStringLiteral("color:%1").arg(css_colour(palette.foreground())));
  layout->addWidget(label, 1);
  return row;
}

QScrollArea* overlay_card(const QString& id, QWidget* parent) {
  auto* card = new QScrollArea(parent);
  card->setObjectName(id);
  // The content follows the card's width, so with the horizontal bar switched off it must be able
  // to wrap or shrink; only the height scrolls.
  card->setWidgetResizable(true);
  card->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  card->setFrameShape(QFrame::NoFrame);
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setBlurRadius(15);
  shadow->setOffset(0, 10);
  // An alpha of 26 out of 255 is about 10 percent black.
  shadow->setColor(QColor(0, 0, 0, 26));
  card->setGraphicsEffect(shadow);
  return card;
}

// An ignored press would travel on to the parent widgets; accepting it keeps a click on the card
// from acting on what lies behind.
void CardContent::mousePressEvent(QMouseEvent* event) { event->accept(); }

}  // namespace tunsel::app
