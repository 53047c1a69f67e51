// The small controls every panel shares, built with one look: round icon buttons, the filled
// primary button, small outlined buttons, switches, choice chips, setting rows, labels and
// section headers. The builders attach no behaviour; the caller connects `clicked`. A
// button's look follows the palette and its selected state through `restyle`, which only
// touches the widget when either changed.
#pragma once

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStyleOptionButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app/theme.h"

namespace tunsel::app {

QString css_colour(Rgb rgb);
// The toolkit's colours for what the builders do not draw (scroll bars, scroll areas, the
// default text of labels and buttons), taken from the palette so both themes reach them.
QPalette widget_palette(const Palette& palette);

// A label wider than the button's place is drawn cut with "…": the button may be laid out
// narrower than its label, so a long translation never widens a card or a toolbar.
class StyledButton final : public QPushButton {
 public:
  enum class Kind { Icon, Text, Small, Chip };
  StyledButton(Kind kind, const QString& id, const QString& label, std::optional<Icon> icon,
               QWidget* parent);
  void restyle(const Palette& palette, bool selected);
  // The label as drawn at the current width.
  QString shown_text() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect label_rect(const QStyleOptionButton& option) const;

  Kind kind_;
  std::optional<Icon> icon_;
  std::optional<Rgb> styled_background_;
  bool styled_selected_ = false;
};

class ToggleSwitch final : public QWidget {
 public:
  ToggleSwitch(const QString& id, bool on, const Palette& palette, QWidget* parent);
  void set_state(bool on, const Palette& palette);
  bool on() const { return on_; }
  std::function<void()> on_click;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool on_;
  Palette palette_;
};

StyledButton* icon_button(const QString& id, Icon icon, const Palette& palette, bool selected,
                          QWidget* parent = nullptr);
StyledButton* text_button(const QString& id, const QString& label, std::optional<Icon> icon,
                          const Palette& palette, QWidget* parent = nullptr);
StyledButton* small_button(const QString& id, const QString& label, std::optional<Icon> icon,
                           const Palette& palette, QWidget* parent = nullptr);
ToggleSwitch* toggle_switch(const QString& id, bool on, const Palette& palette,
                            QWidget* parent = nullptr);
StyledButton* choice_chip(const QString& id, const QString& label, bool selected,
                          const Palette& palette, QWidget* parent = nullptr);
// Title at weight 500 over the description in the muted colour; the caller may add more.
QWidget* settings_choice_row(const QString& title, const QString& description,
                             const Palette& palette, QWidget* parent = nullptr);
// A muted 0.75 rem line; `padded` adds the hint's padding (16 left and right, 2 top, 10 below).
QLabel* panel_label(const Palette& palette, const QString& text, bool padded = false,
                    QWidget* parent = nullptr);
QWidget* panel_section_header(const Palette& palette, Icon icon, Rgb icon_colour,
                              const QString& text, QWidget* parent = nullptr);

// The scrolling card of an overlay (settings, export): no frame, no horizontal scroll bar, the
// cards' drop shadow.
QScrollArea* overlay_card(const QString& id, QWidget* parent);

// The content of an overlay's card: a press inside the card stays there and never reaches the
// backdrop that closes it.
class CardContent final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace tunsel::app
