/*
 * Shows a modal card over a dimmed window for saving a print setup as a preset. The Viewer holds
 * the state: the dialog is open exactly while browser.save_target has a value, and the buttons and
 * the text field only call the Viewer. The sync method compares that state with the widgets,
 * replaces the card when language or background differ from the last build, and then places it.
 */
#include "tunsel-app-ui/imposition_save_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "tunsel-app-ui/imposition_widgets.h"
#include "tunsel-app/imposition/preset_browser.h"

namespace tunsel::app {
namespace {

// Out of 255, so the black covers one third: a white pixel of 255 underneath comes out as 170.
constexpr int kBackdropAlpha = 85;

}  // namespace

PresetSaveDialog::PresetSaveDialog(Viewer& viewer, QWidget* window)
    : QWidget(window), viewer_(viewer) {
  setObjectName(QStringLiteral("preset-save-backdrop"));
  hide();
}

void PresetSaveDialog::build(const Theme& theme, Language language) {
  built_language_ = language;
  built_background_ = theme.background;
  // The name field and the buttons are children of the card and go with it, so name_ and update_
  // must be assigned again below before anything uses them.
  delete card_;
  card_ = new ModalCard(this);
  card_->setObjectName(QStringLiteral("preset-save-dialog"));
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setStyleSheet(QStringLiteral("#preset-save-dialog{background:%1;border:1px solid %2;"
                                      "border-radius:12px}")
                           .arg(css_colour(theme.surface), css_colour(theme.border)));
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(10);
  auto* title = new QLabel(tr_owned(language, "Save preset"), card_);
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet(QStringLiteral("font-weight:600"));
  column->addWidget(title);
  column->addWidget(panel_label(theme, tr_owned(language, "Save a local copy of this print setup."),
                                false, card_));
  auto* name_label = new QLabel(tr_owned(language, "Preset name"), card_);
  name_label->setTextFormat(Qt::PlainText);
  name_label->setStyleSheet(QStringLiteral("font-size:12px"));
  column->addWidget(name_label);
  // Starts from the name held by the Viewer, not from the old field, because a rebuild can happen
  // while the dialog is open.
  name_ = new TextInput("Preset name", viewer_.imposition.browser.preset_name, card_);
  name_->setObjectName(QStringLiteral("preset-name"));
  name_->changed = [this] { viewer_.set_preset_name(name_->text()); };
  column->addWidget(name_);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  auto* save = text_button(QStringLiteral("preset-save-new"), tr_owned(language, "Save new"),
                           std::nullopt, theme, card_);
  update_ = small_button(QStringLiteral("preset-update"), tr_owned(language, "Update preset"),
                         std::nullopt, theme, card_);
  auto* cancel = small_button(QStringLiteral("preset-save-cancel"), tr_owned(language, "Cancel"),
                              std::nullopt, theme, card_);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(update_);
  buttons->addWidget(save);
  column->addLayout(buttons);
  Viewer* v = &viewer_;
  connect(save, &QPushButton::clicked, this, [v] { v->save_preset_clicked(false); });
  connect(update_, &QPushButton::clicked, this, [v] { v->save_preset_clicked(true); });
  connect(cancel, &QPushButton::clicked, this, [v] { v->cancel_save_preset(); });
  card_->show();  // made after the backdrop was shown
}

void PresetSaveDialog::sync(const Theme& theme, Language language) {
  const auto& browser = viewer_.imposition.browser;
  const bool open = browser.save_target.has_value();
  setVisible(open);
  if (!open) {
    was_open_ = false;
    return;
  }
  if (built_language_ != language || built_background_ != theme.background) build(theme, language);
  name_->sync_theme(theme, language);
  // Runs once per opening. Doing this at each sync would reset the field's text and pull the focus
  // back while the user types.
  if (!was_open_) {
    // A new opening shows the proposed name and takes the keyboard.
    was_open_ = true;
    name_->set_text(browser.preset_name);
    name_->setFocus(Qt::OtherFocusReason);
  }
  // Target 0 saves the setup of the sidebar card, so its selection decides whether an update is
  // offered; another target uses the browser's selection.
  const std::string& selection = *browser.save_target == 0 ? viewer_.imposition.card_selection
                                                           : viewer_.imposition.browser_selection;
  update_->setVisible(save_dialog_offers_update(viewer_.imposition.presets.combined, selection));
  const QWidget* window = parentWidget();
  // The backdrop covers the whole parent, and taking the size at each sync lets it follow a
  // resized window.
  setGeometry(0, 0, window->width(), window->height());
  const DialogGeometry g = save_preset_dialog_geometry(static_cast<float>(window->width()),
                                                       static_cast<float>(window->height()));
  // The width is fixed first because the height of wrapped text depends on it; adjustSize then
  // also counts whether the update button is visible.
  card_->setFixedWidth(static_cast<int>(g.width));
  card_->adjustSize();
  card_->move(static_cast<int>(g.left), static_cast<int>(g.top));
  raise();
}

void PresetSaveDialog::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), QColor(0, 0, 0, kBackdropAlpha));
}

void PresetSaveDialog::mousePressEvent(QMouseEvent* event) {
  // Accepting keeps a press on the backdrop from travelling on to the parent window. A left press
  // cancels the save; other buttons are swallowed.
  event->accept();
  if (event->button() == Qt::LeftButton) viewer_.cancel_save_preset();
}

}  // namespace tunsel::app
