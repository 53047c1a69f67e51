/*
 * Shows the imposition presets in a card over a dimmed backdrop, with a list to pick from, an
 * editor for the draft and a footer of actions. Clicks and typing change nothing here directly:
 * they call the viewer, and a later sync() copies the viewer's state back into the widgets. sync()
 * builds the card when language or background colour has changed, places it, then updates the list
 * and the editor. Cached keys, such as list_key_ and positions_for_, let those updates skip work,
 * so build() must clear them whenever it replaces the widgets they describe.
 */
#include "tunsel-app-ui/preset_browser.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "tunsel-app-ui/imposition_card.h"
#include "tunsel-app-ui/imposition_sheet_preview.h"
#include "tunsel-app-ui/imposition_widgets.h"
#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/preset_browser.h"

namespace tunsel::app {
namespace {

// Out of 255, so the window behind loses a third of its brightness.
constexpr int kBackdropAlpha = 85;
constexpr float kThumbWidth = 38;
constexpr float kThumbHeight = 54;
constexpr float kPreviewWidth = 180;
constexpr float kPreviewHeight = 270;

// A listed preset: a press selects it for the draft.
class PresetRow final : public QWidget {
 public:
  // The object name carries the preset's id because highlight_selected_row() addresses the row by
  // that name in its style rule.
  PresetRow(Viewer& viewer, std::string id, QWidget* parent)
      : QWidget(parent), viewer_(viewer), id_(std::move(id)) {
    setObjectName(QStringLiteral("preset-row-") + qt_text(id_));
    // A plain QWidget subclass does not paint a style sheet background without this, so the
    // highlight would stay invisible.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Accepted for every button, so that a press on a row does not travel on to the parent
    // widgets; the backdrop treats a left press as a request to close.
    event->accept();
    // The 1 is the index of the draft form, the same forms[1] that sync_editor() reads.
    if (event->button() == Qt::LeftButton) viewer_.select_preset_by_id(id_, 1);
  }

 private:
  // Held by reference: the viewer has to outlive the rows.
  Viewer& viewer_;
  // An own copy, so the row does not depend on the preset list it was made from.
  std::string id_;
};

// Installs the layout on the widget, which then owns it; the margin applies to all four sides.
QVBoxLayout* vbox(QWidget* widget, int margin, int spacing) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

// Sets up only the hidden backdrop. The card is made by build(), called from sync() while the
// browser is open.
PresetBrowser::PresetBrowser(Viewer& viewer, QWidget* window) : QWidget(window), viewer_(viewer) {
  setObjectName(QStringLiteral("preset-browser-backdrop"));
  hide();
}

// Replaces the whole card. The widget members are pointers into the card, so each is assigned anew
// here; texts that depend on the selection or the draft start empty and are filled by
// sync_editor(). The caller must go on to sync_list(), which refills the list and drops the old
// row pointers in rows_.
void PresetBrowser::build(const Theme& theme, Language language) {
  built_language_ = language;
  built_background_ = theme.background;
  // An empty key never equals a real one, which holds at least the "|", so the next sync_list() is
  // sure to fill the new list.
  list_key_.clear();
  // Makes sync_editor() write the positions caption into the new label even if the setup is
  // unchanged.
  positions_for_.reset();
  // Deletes the child widgets too, and with them their signal connections.
  delete card_;
  card_ = new ModalCard(this);
  card_->setObjectName(QStringLiteral("preset-browser"));
  card_->setAttribute(Qt::WA_StyledBackground);
  // The #preset-browser selector keeps the border and rounding on the card itself; without it the
  // child widgets would take them as well.
  card_->setStyleSheet(QStringLiteral("#preset-browser{background:%1;border:1px solid %2;"
                                      "border-radius:12px}")
                           .arg(css_colour(theme.surface), css_colour(theme.border)));
  auto* column = vbox(card_, 14, 10);
  // The handlers below copy this pointer, so they stay valid after build() returns.
  Viewer* v = &viewer_;

  // Header: title, search, close.
  auto* header = new QHBoxLayout();
  auto* title = new QLabel(tr_owned(language, "Imposition presets"), card_);
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet(QStringLiteral("font-weight:600"));
  // Starts from the viewer's search text, so a rebuild after a language or theme change keeps what
  // was typed.
  search_ = new TextInput("Find a preset…", viewer_.imposition.browser.search, card_);
  search_->setObjectName(QStringLiteral("preset-search"));
  search_->setFixedWidth(260);
  search_->changed = [this] { viewer_.set_browser_search(search_->text()); };
  auto* close = icon_button(QStringLiteral("preset-browser-close"), Icon::X, theme, false, card_);
  connect(close, &QPushButton::clicked, this, [v] { v->close_preset_browser(); });
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(search_);
  header->addWidget(close);
  column->addLayout(header);

  // Chips for a narrow card, a category column for a wide one.
  chips_ = new QWidget(card_);
  auto* chip_row = new QHBoxLayout(chips_);
  chip_row->setContentsMargins(0, 0, 0, 0);
  chip_row->setSpacing(4);
  categories_ = new QWidget(card_);
  auto* tab_column = vbox(categories_, 0, 2);
  // Holds pointers to buttons deleted with the old card, so it is emptied before the new ones are
  // added.
  tabs_.clear();
  // tabs_ gets one button per entry in the order of kBrowserCategoryTabs, and sync() relies on
  // equal indexes to mark the chosen one. The chips are not kept, so they show no selection.
  for (std::size_t i = 0; i < kBrowserCategoryTabs.size(); ++i) {
    const BrowserCategoryTab& tab = kBrowserCategoryTabs[i];
    const QString label = tr_owned(language, tab.label);
    auto* chip = small_button(QStringLiteral("preset-small-category%1").arg(i), label, std::nullopt,
                              theme, chips_);
    chip_row->addWidget(chip);
    auto* button =
        choice_chip(QStringLiteral("preset-category%1").arg(i), label, false, theme, categories_);
    tab_column->addWidget(button);
    tabs_.push_back(button);
    const PresetCategory category = tab.category;
    connect(chip, &QPushButton::clicked, this,
            [v, category] { v->set_browser_category(category); });
    connect(button, &QPushButton::clicked, this,
            [v, category] { v->set_browser_category(category); });
  }
  chip_row->addStretch(1);
  tab_column->addWidget(panel_label(
      theme, tr_owned(language, "My presets are saved on this device."), false, categories_));
  tab_column->addStretch(1);
  categories_->setFixedWidth(170);
  column->addWidget(chips_);

  auto* body = new QHBoxLayout();
  body->setSpacing(12);
  body->addWidget(categories_);
  list_ = new QScrollArea(card_);
  list_->setObjectName(QStringLiteral("preset-list"));
  // The content takes the width of the scroll area; with the horizontal bar off, long names wrap
  // instead of running out sideways.
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body->addWidget(list_);

  auto* editor = new QScrollArea(card_);
  editor->setObjectName(QStringLiteral("preset-editor"));
  editor->setWidgetResizable(true);
  editor->setFrameShape(QFrame::NoFrame);
  editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent because setWidget() below hands it to the scroll area, which owns it
  // from then on.
  auto* editor_body = new QWidget();
  fill_with_surface(*editor_body, theme);
  auto* editor_column = vbox(editor_body, 0, 8);
  title_ = new QLabel(editor_body);
  title_->setTextFormat(Qt::PlainText);
  title_->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600"));
  origin_ = panel_label(theme, QString(), false, editor_body);
  note_ = panel_label(theme, QString(), false, editor_body);
  // The click handler reads source_address_ at the time of the click, so sync_editor() can change
  // the target without connecting again.
  source_link_ =
      small_button(QStringLiteral("uchida-reference"), tr_owned(language, "View source template"),
                   Icon::Info, theme, editor_body);
  // Only the program's own fixed addresses, never a text read from a preset file.
  connect(source_link_, &QPushButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl(qt_text(source_address_))); });
  editor_column->addWidget(title_);
  editor_column->addWidget(origin_);
  editor_column->addWidget(note_);
  editor_column->addWidget(source_link_, 0, Qt::AlignLeft);
  auto* draft_row = new QHBoxLayout();
  draft_row->setSpacing(12);
  // Edits form 1, the draft, which the preview and the error label also follow.
  draft_ = new ImpositionCard(viewer_, 1, theme, language, editor_body);
  draft_row->addWidget(draft_, 1, Qt::AlignTop);
  preview_column_ = new QWidget(editor_body);
  preview_column_->setFixedWidth(185);
  auto* preview_layout = vbox(preview_column_, 0, 6);
  preview_ = new SheetPreview(preview_column_);
  positions_ = panel_label(theme, QString(), false, preview_column_);
  preview_layout->addWidget(preview_, 0, Qt::AlignHCenter);
  preview_layout->addWidget(positions_);
  preview_layout->addStretch(1);
  draft_row->addWidget(preview_column_, 0, Qt::AlignTop);
  editor_column->addLayout(draft_row);
  error_ = new QLabel(editor_body);
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("font-size:12px;color:%1").arg(css_colour(theme.danger())));
  editor_column->addWidget(error_);
  delete_ =
      small_button(QStringLiteral("preset-delete"), QString(), std::nullopt, theme, editor_body);
  connect(delete_, &QPushButton::clicked, this, [v] { v->delete_selected_preset(); });
  editor_column->addWidget(delete_, 0, Qt::AlignLeft);
  status_ = panel_label(theme, QString(), false, editor_body);
  status_->setObjectName(QStringLiteral("preset-status"));
  editor_column->addWidget(status_);
  editor_column->addStretch(1);
  editor->setWidget(editor_body);
  // The list has a fixed width, so the stretch gives all remaining width to the editor.
  body->addWidget(editor, 1);
  column->addLayout(body, 1);

  auto* footer = new QHBoxLayout();
  footer->setSpacing(8);
  auto* import = small_button(QStringLiteral("preset-import"), tr_owned(language, "Import…"),
                              Icon::FolderOpen, theme, card_);
  auto* reload = small_button(QStringLiteral("preset-reload"), tr_owned(language, "Reload"),
                              std::nullopt, theme, card_);
  auto* export_button =
      small_button(QStringLiteral("preset-export"), tr_owned(language, "Export preset…"),
                   Icon::Download, theme, card_);
  auto* save = small_button(QStringLiteral("preset-browser-save"),
                            tr_owned(language, "Save as preset…"), Icon::Plus, theme, card_);
  auto* cancel = small_button(QStringLiteral("preset-cancel"), tr_owned(language, "Cancel"),
                              std::nullopt, theme, card_);
  use_ = text_button(QStringLiteral("preset-use"), QString(), std::nullopt, theme, card_);
  // The casts give the braced list a single element type. Cancel and use are left out because they
  // go after the stretch, at the right end.
  for (QWidget* button : {static_cast<QWidget*>(import), static_cast<QWidget*>(reload),
                          static_cast<QWidget*>(export_button), static_cast<QWidget*>(save)})
    footer->addWidget(button);
  footer->addStretch(1);
  footer->addWidget(cancel);
  footer->addWidget(use_);
  column->addLayout(footer);
  connect(import, &QPushButton::clicked, this, [this] { open_import_dialog(); });
  connect(reload, &QPushButton::clicked, this, [v] { v->reload_presets_clicked(); });
  connect(export_button, &QPushButton::clicked, this, [v] { v->export_preset_file(); });
  connect(save, &QPushButton::clicked, this, [v] { v->open_save_preset_dialog(1); });
  connect(cancel, &QPushButton::clicked, this, [v] { v->close_preset_browser(); });
  connect(use_, &QPushButton::clicked, this, [v] { v->use_browser_preset(); });
  card_->show();  // made after the backdrop was shown
}

// Does not block: open() returns at once and the chosen file arrives later through fileSelected.
// The dialog deletes itself when it closes.
void PresetBrowser::open_import_dialog() {
  const Language language = viewer_.effective_language();
  auto* dialog = new QFileDialog(this, tr_owned(language, "Import Tunsel presets (JSON)"));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<PresetBrowser> weak(this);
  connect(dialog, &QFileDialog::fileSelected, dialog, [weak](const QString& path) {
    // The window may have closed while the dialog was open: the result is dropped then.
    if (!weak || path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      // A file that cannot be opened goes through the same call as its contents would, so the
      // viewer handles both outcomes in one place.
      weak->viewer_.import_presets_task(std::unexpected(file.errorString().toStdString()));
      return;
    }
    const QByteArray bytes = file.readAll();
    // The size is passed along, so a zero byte in the file does not cut the text short.
    weak->viewer_.import_presets_task(std::string(bytes.constData(), bytes.size()));
  });
  dialog->open();
}

// Rebuilds the rows only when the key made from the category and the listed ids and names differs
// from the last one. Category 2 with one preset "a" named "Book" gives "2|a/Book;". A search that
// still finds the same presets leaves the key as it was. The category is part of it because the
// text for an empty list depends on it; the language is not, since build() clears the key when
// that changes.
void PresetBrowser::sync_list(const Theme& theme, Language language) {
  const ImpositionPanel& panel = viewer_.imposition;
  const auto rows =
      browser_rows(panel.presets.combined, panel.browser.category, panel.browser.search, language);
  // A new selection only moves the highlight: rows and thumbnails stay.
  std::string key = std::to_string(static_cast<int>(panel.browser.category)) + "|";
  for (const Preset* row : rows) key += row->id + "/" + row->name + ";";
  if (key == list_key_) {
    highlight_selected_row(theme);
    return;
  }
  list_key_ = key;
  // New rows carry no highlight. An unset value differs from every selection, even an empty one,
  // so the call at the end does not return early.
  shown_selection_.reset();
  // Cleared before setWidget() deletes the old rows, so no pointer to them is left behind.
  rows_.clear();
  auto* content = new QWidget();
  fill_with_surface(*content, theme);
  auto* column = vbox(content, 0, 4);
  for (const Preset* preset : rows) {
    auto* row = new PresetRow(viewer_, preset->id, content);
    rows_.emplace_back(preset->id, row);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(8);
    line->addWidget(paint_sheet_preview(preset->setup, kThumbWidth, kThumbHeight, theme, row));
    auto* texts = new QWidget(row);
    auto* text_column = vbox(texts, 0, 2);
    auto* name = new QLabel(qt_text(preset_display_name(*preset, language)), texts);
    // Names are shown literally; otherwise a label would take text that looks like markup as rich
    // text.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    text_column->addWidget(name);
    text_column->addWidget(
        panel_label(theme, qt_text(preset_origin_label(*preset, language)), false, texts));
    line->addWidget(texts, 1);
    column->addWidget(row);
  }
  if (rows.empty())
    column->addWidget(panel_label(
        theme, qt_text(browser_empty_text(panel.browser.category, language)), false, content));
  column->addStretch(1);
  // Takes ownership of the new content and deletes the previous one.
  list_->setWidget(content);
  highlight_selected_row(theme);
}

// Moves the highlight from the old row to the new one. Going from "a" to "b" clears row a, styles
// row b and leaves the others alone. A selection that the search has filtered out matches no row
// but is still recorded; when it is listed again, the key has changed and the rows are made anew.
void PresetBrowser::highlight_selected_row(const Theme& theme) {
  const std::string& selection = viewer_.imposition.browser_selection;
  if (shown_selection_ == selection) return;
  // A style sheet set on a row polishes the row and all it holds again: only the row that
  // loses the highlight and the one that gets it are touched.
  for (auto& [id, row] : rows_) {
    if (id == selection) {
      row->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:8px}")
                             .arg(row->objectName(), css_colour(theme.fill)));
    } else if (shown_selection_ == id) {
      row->setStyleSheet(QString());
    }
  }
  // Set after the loop, which needs the old value to find the row to clear.
  shown_selection_ = selection;
}

// Copies the viewer's draft and selection into the editor, writing most texts only when they
// differ.
void PresetBrowser::sync_editor(const Theme& theme, Language language, bool preview_column) {
  const ImpositionPanel& panel = viewer_.imposition;
  const SetupForm& draft = panel.forms[1];
  const BrowserEditorTexts texts =
      browser_editor_texts(panel.presets.combined, panel.browser_selection, draft.setup, language);
  set_text_if_changed(*title_, qt_text(texts.title));
  set_text_if_changed(*origin_, qt_text(texts.origin));
  // Note and link appear together. Without a note the old address stays in source_address_, but
  // the link that would open it is hidden.
  note_->setVisible(texts.note.has_value());
  source_link_->setVisible(texts.note.has_value());
  if (texts.note) {
    set_text_if_changed(*note_, qt_text(texts.note->text));
    source_address_ = texts.note->address;
  }
  source_link_->restyle(theme, false);
  draft_->sync(theme, language);
  preview_column_->setVisible(preview_column);
  // A hidden preview is not drawn. positions_for_ then keeps the setup of the last caption, so a
  // draft changed meanwhile is noticed once the column returns.
  if (preview_column) {
    preview_->show_setup(draft.setup, kPreviewWidth, kPreviewHeight, theme);
    if (positions_for_ != draft.setup) {
      positions_for_ = draft.setup;
      positions_->setText(qt_text(draft_positions_caption(draft.setup, language)));
    }
  }
  error_->setVisible(draft.error.has_value());
  if (draft.error) set_text_if_changed(*error_, qt_text(localize_message(*draft.error, language)));
  delete_->setVisible(texts.delete_shown);
  const QString delete_label =
      tr_owned(language, panel.browser.delete_armed ? "Delete this preset" : "Delete preset…");
  if (delete_->text() != delete_label) delete_->setText(delete_label);
  delete_->restyle(theme, false);
  // imposition_status takes precedence; the library's load error shows only while there is none.
  const auto& status =
      panel.imposition_status ? panel.imposition_status : panel.presets.library.load_error;
  status_->setVisible(status.has_value());
  if (status) set_text_if_changed(*status_, qt_text(localize_message(*status, language)));
  const QString use_label = qt_text(texts.use_label);
  if (use_->text() != use_label) use_->setText(use_label);
  use_->restyle(theme, false);
  // Dimmed and inert while the draft has an error.
  set_inert(*use_, draft.error.has_value());
}

// The order matters: build() first, as the rest uses the card's widgets, then the geometry, since
// it decides which columns are shown. While closed, the card is kept as it is, so reopening with
// the same language and background reuses it.
void PresetBrowser::sync(const Theme& theme, Language language) {
  const bool open = viewer_.imposition.browser.open;
  setVisible(open);
  if (!open) return;
  if (built_language_ != language || built_background_ != theme.background) build(theme, language);
  const QWidget* window = parentWidget();
  setGeometry(0, 0, window->width(), window->height());
  // The backdrop starts at the window's origin, so the card's position can be used as it comes.
  const BrowserGeometry g = preset_browser_geometry(static_cast<float>(window->width()),
                                                    static_cast<float>(window->height()));
  card_->setGeometry(static_cast<int>(g.left), static_cast<int>(g.top), static_cast<int>(g.width),
                     static_cast<int>(g.height));
  // One of the two category controls is visible at a time, chosen by the geometry.
  chips_->setVisible(!g.category_column);
  categories_->setVisible(g.category_column);
  list_->setFixedWidth(static_cast<int>(g.list_width));
  search_->sync_theme(theme, language);
  // Written only on a difference, so a field that already agrees with the viewer is left alone
  // during typing.
  if (search_->text() != viewer_.imposition.browser.search)
    search_->set_text(viewer_.imposition.browser.search);
  for (std::size_t i = 0; i < tabs_.size(); ++i)
    tabs_[i]->restyle(theme,
                      kBrowserCategoryTabs[i].category == viewer_.imposition.browser.category);
  sync_list(theme, language);
  sync_editor(theme, language, g.preview_column);
  // Keeps the backdrop above sibling widgets added to the window later.
  raise();
}

void PresetBrowser::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), QColor(0, 0, 0, kBackdropAlpha));
}

// Takes every press, so none reaches the window below; only the left button closes the browser.
void PresetBrowser::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) viewer_.close_preset_browser();
}

}  // namespace tunsel::app
