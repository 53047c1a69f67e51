/*
 * Exercises the main window as a whole: its texts in the chosen language, opening files, taking
 * over files from later launches, and keeping the settings card's scroll position. The hand-off
 * test plays several launches inside one process, all meeting at the same endpoint file. Widgets
 * are read after window.sync, and where layout matters after the posted events have been delivered
 * too.
 */
#include "tunsel-app-ui/main_window.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "tunsel-app-ui/file_open_batches.h"
#include "tunsel-app/keys/actions.h"

namespace tunsel::app {
namespace {

std::filesystem::path sample_pdf() {
  return std::filesystem::path(TUNSEL_SOURCE_DIR) / "samples" / "sample.pdf";
}

TEST(MainWindow, ShowsTheEmptyStateAndTheSettingsLineInTheInterfaceLanguage) {
  testing::qt_app();
  MainWindow window(nullptr);
  Settings settings;
  settings.language = Language::Polish;
  window.set_settings(settings, std::nullopt, std::nullopt);
  const std::string empty = "Open a PDF file (Ctrl+O), or drop one here.";
  EXPECT_EQ(window.shown_text().toStdString(), lookup_translation(Language::Polish, empty));

  // The notice is passed as a template with its arguments, so the window can put it into the
  // interface language when it shows it.
  window.set_settings(settings, std::nullopt,
                      UiMessage::templ("Cannot read settings file {0}: {1}",
                                       {UiMessage::text("/s.json"), UiMessage::text("x")}));
  // The settings card's footer carries the notice.
  window.run_action(Action::ToggleSettings);
  window.sync();
  const std::string args[] = {"/s.json", "x"};
  const auto* footer = window.findChild<QLabel*>(QStringLiteral("settings-footer"));
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->text().toStdString(),
            translate(Language::Polish, "Cannot read settings file {0}: {1}", args));
}

TEST(MainWindow, OpensEachPathOnceAndShowsWhatFailed) {
  testing::qt_app();
  MainWindow window(nullptr);
  window.open_path(sample_pdf());
  // The same file spelled with an extra "." must be recognised as already open, so the count stays
  // at 1.
  window.open_path(sample_pdf().parent_path() / "." / "sample.pdf");
  EXPECT_EQ(window.tab_count(), 1u);
  EXPECT_FALSE(window.self_test_error());

  window.open_path("/no/such/file.pdf");
  // A failed open adds no tab and leaves the existing one alone; the error has to name the path.
  EXPECT_EQ(window.tab_count(), 1u);
  ASSERT_TRUE(window.self_test_error());
  EXPECT_NE(window.self_test_error()->find("/no/such/file.pdf"), std::string::npos);
}

TEST(FileOpenBatches, BatchesOfALaterLaunchOpenInTheWindow) {
  testing::qt_app();
  const auto dir = std::filesystem::path(TUNSEL_BINARY_DIR) / "file_open_batches_test";
  // Clears what an earlier run left behind, so the first launch finds no endpoint and becomes the
  // primary.
  std::filesystem::remove_all(dir);
  const auto endpoint = dir / "Tunsel" / "desktop-instance.json";
  auto outcome = hand_off_or_become_primary(endpoint, {});
  ASSERT_TRUE(outcome) << outcome.error();
  // Held by pointer so that the test can destroy the window while batches is still alive.
  auto window = std::make_unique<MainWindow>(nullptr);
  // std::get throws if the first launch did not become the primary; otherwise ownership of the
  // instance moves into batches.
  FileOpenBatches batches(std::move(std::get<std::unique_ptr<PrimaryInstance>>(*outcome)),
                          window.get());

  const std::vector<std::filesystem::path> files{sample_pdf()};
  auto second = hand_off_or_become_primary(endpoint, files);
  ASSERT_TRUE(second) << second.error();
  // The second launch only passes its path on; the tab appears later, once the event loop has
  // turned.
  EXPECT_TRUE(std::holds_alternative<HandedOff>(*second));
  ASSERT_TRUE(testing::spin_until([&] { return window->tab_count() == 1; }));

  // Once the window is gone the next batch finds no one: the instance is released and a
  // later launch becomes the primary.
  window.reset();
  auto third = hand_off_or_become_primary(endpoint, files);
  ASSERT_TRUE(third) << third.error();
  // Gives the event loop 100 ms to receive the third batch, notice that the window is gone and
  // release the instance.
  testing::spin_until([] { return false; }, 100);
  HandOffTimings quick;
  // Limits how long the fourth launch keeps trying to 3 seconds.
  quick.give_up_after = std::chrono::milliseconds(3000);
  auto fourth = hand_off_or_become_primary(endpoint, {}, quick);
  ASSERT_TRUE(fourth) << fourth.error();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<PrimaryInstance>>(*fourth));
}

}  // namespace
}  // namespace tunsel::app

namespace tunsel::app {
namespace {

TEST(MainWindow, TheSettingsCardKeepsItsScrollPositionWhenAChangeRebuildsIt) {
  testing::qt_app();
  MainWindow window(nullptr);
  window.resize(900, 420);  // the card is taller than the room it gets
  window.show();
  window.set_settings(Settings{}, std::nullopt, std::nullopt);
  window.run_action(Action::ToggleSettings);
  window.sync();
  auto* card = window.findChild<QScrollArea*>(QStringLiteral("settings"));
  ASSERT_NE(card, nullptr);
  // Pending layout events have to run first, or the scroll range would not be up to date.
  QCoreApplication::sendPostedEvents();
  QScrollBar* bar = card->verticalScrollBar();
  // With a maximum above 40, the position 10 short of the end is above 30, well away from the 0 a
  // fresh card starts at.
  ASSERT_GT(bar->maximum(), 40);
  bar->setValue(bar->maximum() - 10);
  const int before = bar->value();

  auto* chip = window.findChild<QPushButton*>(QStringLiteral("unit-2"));
  ASSERT_NE(chip, nullptr);
  chip->click();
  window.sync();
  QCoreApplication::sendPostedEvents();
  // The click may have replaced the card, so it and its scroll bar are looked up again and the old
  // pointers are not used.
  card = window.findChild<QScrollArea*>(QStringLiteral("settings"));
  // Where the rebuilt card is a little shorter, as far down as it goes.
  bar = card->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 40);
  EXPECT_EQ(bar->value(), std::min(before, bar->maximum()));
}

}  // namespace
}  // namespace tunsel::app
