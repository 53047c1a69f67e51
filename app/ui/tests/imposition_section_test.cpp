/*
 * Drives the imposition controls, their choice menus, the preset dialogs and the sheet preview
 * through a real main window. Most tests change the Viewer, sync the widgets to it, then look
 * widgets up by object name and compare their state and geometry. The order matters: a widget is
 * read after the sync that follows the change. The preview test also renders a sample file and
 * waits for the result in the event loop.
 */
#include "tunsel-app-ui/imposition_section.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "tunsel-app-ui/choice_menu.h"
#include "tunsel-app-ui/imposition_sheet_preview.h"
#include "tunsel-app-ui/main_window.h"
#include "tunsel-app/keys/actions.h"

namespace tunsel::app {
namespace {

// The window with the section placed where the sidebar would put it.
struct QtFirst {
  // As a base class this is constructed before the members of SectionWindow, so the QApplication
  // exists by the time the MainWindow member is built; Qt needs it before any widget.
  QtFirst() { testing::qt_app(); }
};

struct SectionWindow : QtFirst {
  MainWindow window{nullptr};
  ImpositionSection* section = nullptr;
  SectionWindow() {
    window.resize(1200, 900);
    section = render_imposition_section(window.viewer(), &window);
    section->setGeometry(0, 100, 338, 780);
    window.show();
    sync();
  }
  // Tests call this between a change to the Viewer and a look at the widgets.
  void sync() {
    section->sync(window.theme(), Language::English);
    window.sync();
  }
  // Answers null when no child of type T has this name, so tests also use it to check that a
  // control is absent.
  template <typename T = QWidget>
  T* find(const QString& id) const {
    return window.findChild<T*>(id);
  }
};

TEST(ImpositionSection, CardFollowsTheFinishingAndExportsWaitForAPreview) {
  SectionWindow w;
  Viewer& v = w.window.viewer();
  for (const char* id :
       {"imposition-controls", "preset-quick-picker", "preset-quick-cards-90x50",
        "preset-quick-cards-55x85", "preset-quick-booklet-a5", "preset-browse", "impose-select-0-3",
        "impose-swap-0", "preset-save-as", "imposition-preview-toggle", "imposition-export"})
    EXPECT_NE(w.find(QString::fromLatin1(id)), nullptr) << id;
  // isVisibleTo asks whether the toggle would show if the section did, so the answer does not
  // depend on the section being on screen.
  EXPECT_TRUE(w.find(QStringLiteral("impose-toggle-0-5"))->isVisibleTo(w.section));
  // Without a preview the export is inert and there is nothing to inspect.
  EXPECT_FALSE(w.find(QStringLiteral("imposition-export"))->isEnabled());
  EXPECT_FALSE(w.find(QStringLiteral("imposition-inspect"))->isVisibleTo(w.section));

  // FREE hides toggle 5; toggle 2 stays hidden as well until flag 1 is flipped below.
  v.apply_select_choice(0, SelectKind::Finishing, "FREE");
  w.sync();
  EXPECT_FALSE(w.find(QStringLiteral("impose-toggle-0-5"))->isVisibleTo(w.section));
  EXPECT_FALSE(w.find(QStringLiteral("impose-toggle-0-2"))->isVisibleTo(w.section));
  v.toggle_setup_flag(0, 1);
  w.sync();
  EXPECT_TRUE(w.find(QStringLiteral("impose-toggle-0-2"))->isVisibleTo(w.section));
}

// A widget without an opacity effect counts as fully opaque, so callers need no check of their
// own.
double opacity(const QWidget& widget) {
  const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget.graphicsEffect());
  return effect ? effect->opacity() : 1.0;
}

// A left-button release in the middle of `widget`, as a click ends.
void release_on(QWidget& widget) {
  const QPointF at = QRectF(widget.rect()).center();
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  // sendEvent runs the handler before it returns and does not take ownership, so the event can
  // live on the stack.
  QApplication::sendEvent(&widget, &release);
}

TEST(ImpositionSection, SwitchExportsAndInspectFollowThePreview) {
  testing::qt_app();
  MainWindow window(nullptr);
  window.resize(1200, 900);
  window.show();
  Viewer& v = window.viewer();
  window.open_path(std::filesystem::path(TUNSEL_SOURCE_DIR) / "samples" / "sample.pdf");
  v.toggle_sidebar_section(0);
  window.sync();
  release_on(*window.findChild<QWidget*>(QStringLiteral("imposition-preview-toggle")));
  ASSERT_TRUE(v.imposition.imposition_view);
  // Syncs on every poll, so the window keeps following the Viewer while the test waits for the
  // preview.
  const auto current = [&] {
    window.sync();
    return v.imposition_preview_current();
  };
  ASSERT_TRUE(testing::spin_until(current, 20000));
  window.sync();
  auto* exporter = window.findChild<QPushButton*>(QStringLiteral("imposition-export"));
  auto* inspect = window.findChild<QPushButton*>(QStringLiteral("imposition-inspect"));
  EXPECT_TRUE(exporter->isEnabled());
  EXPECT_EQ(opacity(*exporter), 1.0);
  EXPECT_TRUE(inspect->isVisible());

  // While a save runs, and while the preview is stale, the export is inert at 40 %.
  v.imposition.saving_imposed_file = true;
  window.sync();
  EXPECT_FALSE(exporter->isEnabled());
  EXPECT_EQ(opacity(*exporter), 0.4);
  EXPECT_EQ(exporter->text().toStdString(), "Saving…");
  v.imposition.saving_imposed_file = false;
  // The saving flag is cleared first, so that the disabled export can only come from the preview
  // being out of date.
  v.edit_imposition_field(0, 6, "2");
  window.sync();
  EXPECT_FALSE(exporter->isEnabled());
  EXPECT_FALSE(inspect->isVisible());
  ASSERT_TRUE(testing::spin_until(current, 20000));

  // The Inks section shows the notice in place of its body; its button opens the result.
  v.toggle_sidebar_section(1);
  window.sync();
  QPushButton* shown = nullptr;
  // Ends as null when no button or two buttons are visible, which the assertion below then
  // reports.
  for (auto* button : window.findChildren<QPushButton*>(QStringLiteral("impose-inspect-tool")))
    if (button->isVisible()) shown = shown ? nullptr : button;
  ASSERT_NE(shown, nullptr);  // one open section, one notice
  EXPECT_EQ(shown->text().toStdString(), "Inspect result");
  shown->click();
  window.sync();
  EXPECT_FALSE(v.imposition.imposition_view);
  ASSERT_EQ(v.tabs().size(), 2u);
  EXPECT_EQ(v.tabs()[v.active_tab()].title, "Imposed sheets.pdf");
  // The pointer is used after the sync, so the notice has to be hidden and not deleted.
  EXPECT_FALSE(shown->isVisible());
}

TEST(ImpositionSection, ChoiceMenuHeightPlacementAndClosing) {
  SectionWindow w;
  Viewer& v = w.window.viewer();
  v.toggle_select_menu(0, SelectKind::Layout);  // six options
  w.sync();
  // The name ends in the card and the select kind: Layout is 1 here, Sheet is 0 below.
  auto* menu = w.find(QStringLiteral("impose-menu-0-1"));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->height(), 182);
  EXPECT_NE(w.find(QStringLiteral("impose-choice-0-1-DUTCH_CUT")), nullptr);
  v.toggle_select_menu(0, SelectKind::Sheet);  // 27 options scroll
  w.sync();
  menu = w.find(QStringLiteral("impose-menu-0-0"));
  ASSERT_NE(menu, nullptr);
  // Six options took 182, so 27 would need far more than 220; the height is capped and the rest
  // scrolls.
  EXPECT_EQ(menu->height(), 220);
  const QWidget* trigger = w.find(QStringLiteral("impose-select-0-0"));
  // The trigger sits inside nested widgets, so its top is mapped to the window first; the list
  // starts 4 pixels below its bottom edge.
  EXPECT_EQ(menu->y(), trigger->mapTo(&w.window, QPoint(0, 0)).y() + trigger->height() + 4);

  w.window.run_action(Action::ToggleSettings);  // a card over it closes the list for good
  w.sync();
  // The open state itself is cleared, so closing the settings card cannot bring the list back.
  EXPECT_FALSE(v.imposition.select.open.has_value());
  EXPECT_FALSE(menu->isVisible());
}

TEST(PresetSaveDialog, PlacedOverTheWindowAndSavesTheTypedName) {
  SectionWindow w;
  Viewer& v = w.window.viewer();
  v.open_save_preset_dialog(0);
  w.sync();
  auto* dialog = w.find(QStringLiteral("preset-save-dialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Centred across the window: (1200 - 430) / 2 = 385.
  EXPECT_EQ(dialog->geometry().topLeft(), QPoint(385, 345));
  EXPECT_EQ(dialog->width(), 430);
  EXPECT_FALSE(w.find(QStringLiteral("preset-update"))->isVisible());  // a built-in selection
  EXPECT_EQ(w.window.property("keyContext").toString(), QStringLiteral("Viewer PresetBrowser"));

  v.set_preset_name("Shop cards");
  // The cast is unchecked, so this name has to belong to a QPushButton.
  static_cast<QPushButton*>(w.find(QStringLiteral("preset-save-new")))->click();
  w.sync();
  EXPECT_FALSE(dialog->isVisible());
  // The saved preset is selected at once under its new id, and it is the last entry of the
  // combined list.
  EXPECT_EQ(v.imposition.card_selection, "custom-1");
  EXPECT_EQ(v.imposition.presets.combined.back().name, "Shop cards");
  EXPECT_EQ(w.window.property("keyContext").toString(), QStringLiteral("Viewer"));
  // The new custom preset gets its quick pick.
  EXPECT_NE(w.find(QStringLiteral("preset-quick-custom-1")), nullptr);
}

TEST(PresetBrowser, WidthClassesListAndSearch) {
  SectionWindow w;
  Viewer& v = w.window.viewer();
  w.window.resize(900, 900);
  v.open_preset_browser();
  w.sync();
  auto* card = w.find(QStringLiteral("preset-browser"));
  ASSERT_NE(card, nullptr);
  // A margin of 16 remains at the left, right and bottom: 900 - 2 * 16 = 868 wide, and 100 + 784 =
  // 884 = 900 - 16.
  EXPECT_EQ(card->geometry(), QRect(16, 100, 868, 784));
  // At 900 wide the small category buttons stand in for the regular ones; at 1132 below, the
  // regular ones return and the list grows from 205 to 255.
  EXPECT_TRUE(w.find(QStringLiteral("preset-small-category0"))->isVisible());
  EXPECT_FALSE(w.find(QStringLiteral("preset-category0"))->isVisible());
  EXPECT_EQ(w.find(QStringLiteral("preset-list"))->width(), 205);
  EXPECT_NE(w.find(QStringLiteral("preset-row-cards-90x50")), nullptr);
  EXPECT_EQ(w.window.property("keyContext").toString(), QStringLiteral("Viewer PresetBrowser"));

  w.window.resize(1132, 900);
  v.set_browser_category(PresetCategory::Cards);
  // The capital X must still match the lower-case names.
  v.set_browser_search("55X");
  w.sync();
  EXPECT_TRUE(w.find(QStringLiteral("preset-category0"))->isVisible());
  EXPECT_EQ(w.find(QStringLiteral("preset-list"))->width(), 255);
  EXPECT_NE(w.find(QStringLiteral("preset-row-cards-55x85")), nullptr);
  EXPECT_NE(w.find(QStringLiteral("preset-row-cards-55x91")), nullptr);
  // A row that does not match is gone from the window, not merely hidden, since find would return
  // a hidden one too.
  EXPECT_EQ(w.find(QStringLiteral("preset-row-cards-90x50")), nullptr);
  EXPECT_NE(w.find(QStringLiteral("impose-select-1-3")), nullptr);  // the draft's card

  w.window.run_action(Action::CloseCards);
  w.sync();
  EXPECT_FALSE(card->isVisible());
}

TEST(SheetPreview, TakesTheScaledSheetSizeAndKeepsItsPlanAcrossThemes) {
  testing::qt_app();
  SheetPreview* preview = paint_sheet_preview(default_setup(), 38, 54, light_theme());
  EXPECT_EQ(preview->size(), QSize(38, 54));
  const auto slots = preview->shape().slots;
  // Slots follow from the setup and not from the colours, so a change of theme must leave them
  // equal.
  preview->show_setup(default_setup(), 38, 54, dark_theme());
  EXPECT_EQ(preview->shape().slots, slots);
  preview->show_setup(default_setup(), 180, 270, dark_theme());
  // The size passed in is a limit and the sheet keeps its proportions: a width of 180 gives 254,
  // under the 270 allowed. By the same ratio a width of 38 gives about 53.6, shown as 54.
  EXPECT_EQ(preview->size(), QSize(180, 254));
  // The preview was made without a parent, so the test has to delete it.
  delete preview;
}

}  // namespace
}  // namespace tunsel::app
