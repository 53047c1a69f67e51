/*
 * Opens the settings card in a fresh window for each catalog language and measures its visible
 * widgets against the width of the scroll area's viewport. Positions are first mapped to the
 * card's content, so nested controls are judged by the same edges.
 */
#include "tunsel-app-ui/settings_card.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "tunsel-app-ui/main_window.h"
#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/keys/actions.h"

namespace tunsel::app {
namespace {

// The card keeps its width in every language: its longest labels wrap or end in "…", and no
// control reaches past its right edge.
TEST(SettingsCard, EveryLanguageFitsTheCardsWidth) {
  testing::qt_app();
  for (const Language language : i18n::kCatalogLanguages) {
    // Adds the language code to any failure inside the loop.
    SCOPED_TRACE(std::string(i18n::language_code(language)));
    MainWindow window(nullptr);
    window.resize(1200, 1400);
    window.show();
    Settings settings;
    settings.language = language;
    // The longest footer the card shows: a settings path of one long word.
    window.set_settings(settings,
                        std::filesystem::path("/home/operator/.config/Tunsel-print-room-west/"
                                              "settings-of-the-night-shift.json"),
                        std::nullopt);
    window.run_action(Action::ToggleSettings);
    window.sync();
    QCoreApplication::sendPostedEvents();
    auto* card = window.findChild<QScrollArea*>(QStringLiteral("settings"));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->width(), 320);
    QWidget* content = card->widget();
    ASSERT_NE(content, nullptr);
    // The viewport excludes the frame and any scroll bar, so this is the width the content really
    // has.
    const int room = card->viewport()->width();
    EXPECT_LE(content->width(), room);
    for (QWidget* w : content->findChildren<QWidget*>()) {
      // Also skips children of hidden parents, which take no room.
      if (!w->isVisibleTo(content)) continue;
      const QRect r(w->mapTo(content, QPoint(0, 0)), w->size());
      EXPECT_GE(r.left(), 0) << w->objectName().toStdString();
      // QRect::right() is left + width - 1, so in a room of 300 the last usable column is 299.
      EXPECT_LE(r.right(), room - 1)
          << w->objectName().toStdString() << " " << w->metaObject()->className();
      // Labels that wrap are left out, because their full text may be wider than one line.
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap()) {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << label->text().toStdString();
      }
      if (auto* button = dynamic_cast<StyledButton*>(w); button && !button->text().isEmpty()) {
        // Either the whole text is shown or the cut is marked with an ellipsis.
        const QString shown = button->shown_text();
        EXPECT_TRUE(shown == button->text() || shown.endsWith(QChar(0x2026)))
            << shown.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace tunsel::app
