/*
 * Draws the settings card as an overlay above the window and keeps it in step with the viewer.
 * sync() is the way in: it hides the overlay while the card is closed, and otherwise turns the
 * state on show into one string, rebuilds the content when that string has changed, and then sizes
 * and places the card. The controls edit nothing on the card themselves. Their handlers call the
 * viewer, and the new state becomes visible when a later sync() finds a different string. The PDF
 * buttons also work on the desktop entry first and hand the viewer the outcome as a notice.
 */
#include "tunsel-app-ui/settings_card.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>
#include <expected>

#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/pdf_integration/desktop_entry.h"
#include "tunsel-app/pdf_integration/linux_texts.h"

namespace tunsel::app {
namespace {

// Passes the length along because a string_view need not end in a null byte. The QString holds its
// own copy, so the view may go away afterwards.
QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The code goes into the chip's object name, the label is what the user reads, and the language is
// what a click sets.
struct LanguageChip {
  const char* code;
  const char* label;
  Language language;
};

// The order here is the order on the card, filled two to a row.
constexpr std::array<LanguageChip, 8> kLanguageChips{{
    {"system", "System", Language::System},
    {"pl", "Polski", Language::Polish},
    {"en", "English", Language::English},
    {"uk", "Українська", Language::Ukrainian},
    {"de", "Deutsch", Language::German},
    {"cs", "Čeština", Language::Czech},
    {"sk", "Slovenčina", Language::Slovak},
    {"fr", "Français", Language::French},
}};

// In pixels, with the border included: one pixel on each side leaves 318 for the content.
constexpr int kCardWidth = 320;

// This table and kUnitLabels are indexed by the numeric value of LengthUnit, so their order must
// follow that enum.
constexpr std::array<const char*, 4> kUnitNames{"Millimeters", "Centimeters", "Inches", "Points"};
constexpr std::array<const char*, 4> kUnitLabels{"mm", "cm", "in", "pt"};
// Indexed by the numeric value of Appearance; a chip's index is cast back to the enum when it is
// clicked.
constexpr std::array<const char*, 3> kAppearanceLabels{"System", "Light", "Dark"};

QLabel* small_line(const QString& text, Rgb colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Paths and error messages end up here, and Qt would otherwise guess from the content whether to
  // read them as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // A word longer than the card (a settings path) is cut at its edge rather than widen it.
  label->setMinimumWidth(1);
  label->setStyleSheet(QStringLiteral("font-size:12px;color:%1").arg(css_colour(colour)));
  return label;
}

// A row of chips sharing the width, on a rounded `fill` background.
QWidget* segmented_group(const Theme& theme, QWidget* parent) {
  auto* group = new QWidget(parent);
  group->setAttribute(Qt::WA_StyledBackground);
  group->setObjectName(QStringLiteral("segmented"));
  group->setStyleSheet(
      QStringLiteral("#segmented{background:%1;border-radius:15px}").arg(css_colour(theme.fill)));
  // Callers add their chips through the group's layout(), so the row has to be installed before
  // the group is returned.
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  return group;
}

// The row of a title and its description beside a switch.
QWidget* switch_row(const QString& title, const QString& description, ToggleSwitch* toggle,
                    const Theme& theme, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  QWidget* text = settings_choice_row(title, description, theme, row);
  // With its width hint ignored, the text takes what the switch leaves and wraps there, and a long
  // description cannot widen the card.
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(text, 1);
  // toggle_switch() is given no parent, so this is where the switch gets an owner that deletes it.
  toggle->setParent(row);
  layout->addWidget(toggle, 0, Qt::AlignVCenter);
  return row;
}

// The path of the running executable, which the desktop entry is written for. The application
// object must exist by the time this is called.
std::filesystem::path program_path() {
  return std::filesystem::path(QCoreApplication::applicationFilePath().toStdString());
}

// Turns a missing folder into an error text, so that the three PDF buttons can report it in the
// same way as a failed file operation.
std::expected<std::filesystem::path, std::string> applications_folder() {
  auto folder = user_applications_folder();
  if (!folder) return std::unexpected(std::string("no applications folder (HOME is not set)"));
  return *folder;
}

// Without an applications folder it returns that error and attempts no installation.
std::expected<void, std::string> install_entry() {
  auto folder = applications_folder();
  if (!folder) return std::unexpected(folder.error());
  return install_desktop_entry(*folder, program_path());
}

}  // namespace

// The card starts hidden and without content; the first sync() with the card open fills it.
SettingsOverlay::SettingsOverlay(Viewer& viewer, QWidget* window)
    : QWidget(window), viewer_(viewer) {
  setObjectName(QStringLiteral("settings-backdrop"));
  setAttribute(Qt::WA_NoSystemBackground);
  card_ = overlay_card(QStringLiteral("settings"), this);
  QScrollBar* bar = card_->verticalScrollBar();
  // Puts the scroll position back after a rebuild. New content gets its height in steps, so the
  // position is applied as far as the range allows and kept until the range reaches it. With 300
  // pending, a range up to 120 scrolls to 120 and keeps waiting; a later range up to 400 scrolls
  // to 300 and clears it.
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
    if (!pending_scroll_) return;
    bar->setValue(std::min(*pending_scroll_, max));
    if (max >= *pending_scroll_) pending_scroll_.reset();
  });
  hide();
}

void SettingsOverlay::mousePressEvent(QMouseEvent* event) {
  // Presses inside the card stay with the card; every other press closes it.
  const auto button = event->button();
  // Further buttons, such as back and forward, leave the card open but are still accepted below.
  if (button == Qt::LeftButton || button == Qt::MiddleButton || button == Qt::RightButton) {
    viewer_.close_settings_card();
  }
  // An accepted press is not passed on to the parent, so the click that closes the card does not
  // also act on the window.
  event->accept();
}

// A fingerprint of what rebuild() reads. A value that rebuild() starts to use must be added here
// too, or the card keeps showing the old one. The theme is represented by its background colour
// alone.
QString SettingsOverlay::shown_state(const Theme& theme, Language language) const {
  const Settings& s = viewer_.settings;
  QString state = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|")
                      .arg(static_cast<int>(language))
                      .arg(theme.background)
                      .arg(static_cast<int>(s.language))
                      .arg(static_cast<int>(s.unit))
                      .arg(static_cast<int>(s.appearance))
                      .arg(s.page_boxes)
                      .arg(s.mcp_enabled);
  // The optional texts are closed by a bar even when absent, so that a text cannot pass for its
  // neighbour: a URL "x" without an error gives "x||", an error "x" without a server gives "|x|".
  if (viewer_.mcp_server) state += qt_text(viewer_.mcp_server->url());
  state += QLatin1Char('|');
  if (viewer_.mcp_error) state += qt_text(localize_message(*viewer_.mcp_error, language));
  state += QLatin1Char('|');
  if (viewer_.settings_notice)
    state += qt_text(localize_message(*viewer_.settings_notice, language));
  state += QLatin1Char('|');
  if (viewer_.settings_path) state += qt_text(viewer_.settings_path->string());
  state += QLatin1Char('|');
  if (const auto& n = viewer_.pdf_integration_notice) {
    // The problem flag picks the colour of the notice, so a change of the flag alone must also
    // lead to a rebuild.
    state += qt_text(localize_message(n->message, language)) + QString::number(n->problem);
  }
  return state;
}

// Returns true when the content was replaced in this call; pointers to the former controls must
// not be used after that.
bool SettingsOverlay::sync(const Theme& theme, Language language) {
  const bool open = viewer_.settings_card_open;
  // built_for_ survives closing, so a card reopened in the same state shows its existing widgets
  // without a rebuild.
  if (!open) {
    if (isVisible()) hide();
    return false;
  }
  QWidget* window = parentWidget();
  setGeometry(0, 0, window->width(), window->height());
  // Leaves 108 pixels of the window free but never goes below 150: a window 800 high allows 692,
  // and one 200 high gives 92, raised to 150.
  const int max_height = std::max(window->height() - 92 - 16, 150);
  const QString state = shown_state(theme, language);
  const bool rebuilt = state != built_for_;
  if (rebuilt) {
    built_for_ = state;
    rebuild(theme, language);
  }
  // The content's height at the card's width: wrapped labels make it taller than its hint.
  int content = max_height;
  if (QWidget* w = card_->widget()) {
    // The style sheet draws a one-pixel border, so 2 comes off the width here and goes back onto
    // the height below.
    const int inner = kCardWidth - 2;
    content = w->hasHeightForWidth() ? w->heightForWidth(inner) + 2 : w->sizeHint().height();
  }
  // Keeps 12 pixels free at the right: in a window 1000 wide the card runs from 668 to 988.
  // Content taller than the limit scrolls inside it.
  card_->setGeometry(window->width() - 12 - kCardWidth, 86, kCardWidth,
                     std::min(content, max_height));
  // The overlay is raised above its siblings when it appears, not on each sync.
  if (!isVisible()) {
    show();
    raise();
  }
  return rebuilt;
}

// Builds a complete new content widget and swaps it in at the end, so no control has to be updated
// in place. The handlers hold the viewer pointer and plain values, never a widget that the next
// rebuild would remove.
void SettingsOverlay::rebuild(const Theme& theme, Language language) {
  auto tr = [language](std::string_view english) {
    return qt_text(lookup_translation(language, english));
  };
  card_->setStyleSheet(QStringLiteral("#settings{background:%1;border:1px solid %2;"
                                      "border-radius:12px}#settings-content{background:%1}")
                           .arg(css_colour(theme.surface), css_colour(theme.border)));
  // Has no parent while it is being filled; setWidget() at the end hands it to the card.
  auto* content = new CardContent();
  content->setObjectName(QStringLiteral("settings-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  Viewer* viewer = &viewer_;

  // 1. header
  auto* header = new QWidget(content);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(tr("Settings"), header);
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet(QStringLiteral("font-weight:600"));
  header_row->addWidget(title);
  header_row->addStretch();
  auto* close = icon_button(QStringLiteral("settings-close"), Icon::X, theme, false, header);
  // Without a receiver object the connection lasts as long as the button does, so the viewer has
  // to outlive the card.
  QObject::connect(close, &QPushButton::clicked, [viewer] { viewer->close_settings_card(); });
  header_row->addWidget(close);
  column->addWidget(header);

  // 2. language chips
  QWidget* languages = settings_choice_row(
      tr("Language"), tr("Changes apply at once. System uses your device language."), theme,
      content);
  auto* chips = new QWidget(languages);
  auto* grid = new QGridLayout(chips);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  for (std::size_t i = 0; i < kLanguageChips.size(); ++i) {
    const LanguageChip& c = kLanguageChips[i];
    // Only "System" is translated. The other names stay in their own language, so that users can
    // find theirs whatever language the card is in.
    const QString label = c.language == Language::System ? tr(c.label) : QString::fromUtf8(c.label);
    auto* chip = choice_chip(QStringLiteral("language-") + QLatin1String(c.code), label,
                             viewer_.settings.language == c.language, theme, chips);
    // 136 wide, narrower only where a scroll bar takes part of the card.
    chip->setMinimumWidth(0);
    chip->setMaximumWidth(136);
    const Language value = c.language;
    QObject::connect(chip, &QPushButton::clicked,
                     [viewer, value] { viewer->set_language_setting(value); });
    // Two chips to a row: index 5, Czech, lands in row 2, column 1, counted from 0.
    grid->addWidget(chip, static_cast<int>(i / 2), static_cast<int>(i % 2));
  }
  languages->layout()->addWidget(chips);
  column->addWidget(languages);

  // 3. units
  const auto unit_index = static_cast<std::size_t>(viewer_.settings.unit);
  // The unit's name is translated first and then put into the translated sentence; in English,
  // inches give "Inches, for sizes and positions on the page."
  QWidget* units = settings_choice_row(
      tr("Units"),
      qt_text(translate(language, "{0}, for sizes and positions on the page.",
                        {lookup_translation(language, kUnitNames[unit_index])})),
      theme, content);
  QWidget* unit_group = segmented_group(theme, units);
  for (std::size_t i = 0; i < kUnitLabels.size(); ++i) {
    auto* chip = choice_chip(QStringLiteral("unit-%1").arg(i), QLatin1String(kUnitLabels[i]),
                             i == unit_index, theme, unit_group);
    // The chip's position is the enum value, the reverse of the cast that produced unit_index.
    const auto value = static_cast<LengthUnit>(i);
    QObject::connect(chip, &QPushButton::clicked,
                     [viewer, value] { viewer->set_unit_setting(value); });
    unit_group->layout()->addWidget(chip);
  }
  units->layout()->addWidget(unit_group);
  column->addWidget(units);

  // 4. appearance
  QWidget* appearance =
      settings_choice_row(tr("Appearance"), tr("Light or dark colors."), theme, content);
  QWidget* appearance_group = segmented_group(theme, appearance);
  for (std::size_t i = 0; i < kAppearanceLabels.size(); ++i) {
    auto* chip = choice_chip(QStringLiteral("appearance-%1").arg(i), tr(kAppearanceLabels[i]),
                             i == static_cast<std::size_t>(viewer_.settings.appearance), theme,
                             appearance_group);
    const auto value = static_cast<Appearance>(i);
    QObject::connect(chip, &QPushButton::clicked,
                     [viewer, value] { viewer->set_appearance_setting(value); });
    appearance_group->layout()->addWidget(chip);
  }
  appearance->layout()->addWidget(appearance_group);
  column->addWidget(appearance);

  // 5. page boxes
  auto* boxes = toggle_switch(QStringLiteral("page-boxes"), viewer_.settings.page_boxes, theme);
  // The handler asks for a toggle rather than passing a value. The setting is part of
  // shown_state(), so the change leads to a fresh switch at the next sync().
  boxes->on_click = [viewer] { viewer->toggle_page_boxes_setting(); };
  column->addWidget(switch_row(
      tr("Page boxes"), tr("Show the trim box (solid line) and the bleed box (dashed line)."),
      boxes, theme, content));

  // 6. local MCP server
  auto* mcp = new QWidget(content);
  auto* mcp_column = new QVBoxLayout(mcp);
  mcp_column->setContentsMargins(0, 0, 0, 0);
  mcp_column->setSpacing(8);
  auto* mcp_switch =
      toggle_switch(QStringLiteral("mcp-enabled"), viewer_.settings.mcp_enabled, theme);
  mcp_switch->on_click = [viewer] { viewer->toggle_mcp_setting(); };
  mcp_column->addWidget(switch_row(
      tr("Local MCP server"),
      tr("Let local AI clients read PDFs and write new output files. Starts with Tunsel."),
      mcp_switch, theme, mcp));
  // A running server shows its address and a copy button, a failure shows the error and a retry
  // button, and with neither only the switch remains. If both are set, the running server wins.
  if (viewer_.mcp_server) {
    auto* line =
        small_line(qt_text(translate(language, "Running at {0}", {viewer_.mcp_server->url()})),
                   theme.muted, mcp);
    line->setObjectName(QStringLiteral("mcp-running"));
    mcp_column->addWidget(line);
    auto* copy =
        small_button(QStringLiteral("mcp-copy"), tr("Copy connection"), std::nullopt, theme, mcp);
    QObject::connect(copy, &QPushButton::clicked, [viewer] { viewer->copy_mcp_connection(); });
    mcp_column->addWidget(copy, 0, Qt::AlignLeft);
  } else if (viewer_.mcp_error) {
    auto* line =
        small_line(qt_text(localize_message(*viewer_.mcp_error, language)), theme.error, mcp);
    line->setObjectName(QStringLiteral("mcp-error"));
    mcp_column->addWidget(line);
    auto* retry =
        small_button(QStringLiteral("mcp-retry"), tr("Retry connection"), std::nullopt, theme, mcp);
    QObject::connect(retry, &QPushButton::clicked, [viewer] { viewer->retry_mcp_connection(); });
    mcp_column->addWidget(retry, 0, Qt::AlignLeft);
  }
  column->addWidget(mcp);

  // 7. PDF files: on this system the desktop entry that file managers offer, with the
  // desktop's texts in place of the catalogue's Windows ones.
  auto linux_text = [language](LinuxPdfText text) {
    return qt_text(linux_pdf_text(text, language));
  };
  QWidget* pdf = settings_choice_row(linux_text(LinuxPdfText::Title),
                                     linux_text(LinuxPdfText::Description), theme, content);
  auto* reg = small_button(QStringLiteral("pdf-register"), tr("Enable PDF integration"),
                           std::nullopt, theme, pdf);
  // The outcome, good or bad, goes to the viewer as a notice, which is part of shown_state() and
  // so appears in this section after the next sync().
  QObject::connect(reg, &QPushButton::clicked, [viewer] {
    viewer->set_pdf_integration_notice(registration_status(install_entry()));
  });
  auto* def = small_button(QStringLiteral("pdf-default"), tr("Choose default PDF app…"),
                           std::nullopt, theme, pdf);
  QObject::connect(def, &QPushButton::clicked, [viewer, language] {
    // A freedesktop system has no settings page to hand the choice to: the user's click is
    // the choice, and xdg-mime records it.
    auto folder = applications_folder();
    // Both branches of the conditional need one type, so the missing folder is spelled out as a
    // full std::expected.
    auto chosen = folder ? choose_default_pdf_application(*folder, program_path())
                         : std::expected<void, std::string>(std::unexpected(folder.error()));
    PdfIntegrationStatus status = registration_status(chosen);
    // Only a success gets the text about the default application; after a failure the message made
    // by registration_status() stays.
    if (chosen) {
      status.message =
          UiMessage::text(std::string(linux_pdf_text(LinuxPdfText::DefaultChosen, language)));
    }
    viewer->set_pdf_integration_notice(status);
  });
  auto* unreg = small_button(QStringLiteral("pdf-unregister"), tr("Remove PDF integration"),
                             std::nullopt, theme, pdf);
  QObject::connect(unreg, &QPushButton::clicked, [viewer, language] {
    auto folder = applications_folder();
    auto removed =
        folder ? remove_desktop_entry(*folder)
               : std::expected<RemovalOutcome, std::string>(std::unexpected(folder.error()));
    PdfIntegrationStatus status = removal_status(removed);
    // Refused arrives as a value, not as an error, and gets its own text. The test of removed must
    // come first, because an expected that holds an error may not be dereferenced.
    if (removed && *removed == RemovalOutcome::Refused) {
      status.message =
          UiMessage::text(std::string(linux_pdf_text(LinuxPdfText::Refused, language)));
    }
    viewer->set_pdf_integration_notice(status);
  });
  for (QWidget* b :
       {static_cast<QWidget*>(reg), static_cast<QWidget*>(def), static_cast<QWidget*>(unreg)}) {
    pdf->layout()->addWidget(b);
    // The cast is unchecked and relies on settings_choice_row() using a QVBoxLayout. Left
    // alignment keeps a button at its own width, where the column would otherwise stretch it.
    static_cast<QVBoxLayout*>(pdf->layout())->setAlignment(b, Qt::AlignLeft);
  }
  if (const auto& n = viewer_.pdf_integration_notice) {
    auto* line = small_line(qt_text(localize_message(n->message, language)),
                            n->problem ? theme.error : theme.muted, pdf);
    line->setObjectName(QStringLiteral("pdf-notice"));
    pdf->layout()->addWidget(line);
  }
  pdf->layout()->addWidget(small_line(linux_text(LinuxPdfText::Hint), theme.muted, pdf));
  column->addWidget(pdf);

  // 8. footer
  QString footer;
  Rgb footer_colour = theme.muted;
  // A settings notice comes first and in the error colour. Without one, the footer says either
  // that nothing is saved or where the file is.
  if (viewer_.settings_notice) {
    footer = qt_text(localize_message(*viewer_.settings_notice, language));
    footer_colour = theme.error;
  } else if (!viewer_.settings_path) {
    footer = tr("Not saved: no settings file.");
  } else {
    footer = qt_text(translate(language, "Saved in {0}", {viewer_.settings_path->string()}));
  }
  auto* save_line = small_line(footer, footer_colour, content);
  save_line->setObjectName(QStringLiteral("settings-footer"));
  // setStyleSheet() replaces the whole sheet, so the size and colour from small_line() are carried
  // over. The leading semicolon ends the last of those declarations.
  save_line->setStyleSheet(
      save_line->styleSheet() +
      QStringLiteral(";padding-top:12px;border-top:1px solid %1").arg(css_colour(theme.border)));
  column->addWidget(save_line);
  column->addStretch();

  // setWidget() would delete the former content at once. Taking it out and using deleteLater()
  // keeps a button alive until its click handler has returned, should the rebuild have come from
  // there.
  if (QWidget* old = card_->takeWidget()) {
    // Kept for the rangeChanged handler, since the new content has no final height yet and the bar
    // could not hold the value.
    pending_scroll_ = card_->verticalScrollBar()->value();
    old->deleteLater();
  }
  card_->setWidget(content);
}

}  // namespace tunsel::app
