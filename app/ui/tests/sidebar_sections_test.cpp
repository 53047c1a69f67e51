/*
 * Checks what the sidebar shows and where: which marked controls are reported and with what
 * rectangle, how a long findings list fills up, and whether controls stay clear of the scroll bar.
 * The first test uses a hand-made scroll area with exact numbers, the others a main window with a
 * sample file. In those, the window is synced while the event loop turns until background results
 * have arrived.
 */
#include "tunsel-app-ui/sidebar_sections.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "tunsel-app-ui/main_window.h"

namespace tunsel::app {
namespace {

TEST(ReportedControls, ListWhatShowsClippedToItsScrollArea) {
  testing::qt_app();
  QWidget window;
  window.resize(200, 100);
  auto* area = new QScrollArea(&window);
  area->setGeometry(0, 0, 200, 100);
  // Without a frame or scroll bars the viewport is the full 200 by 100, which the expected
  // rectangles rely on.
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->resize(200, 400);
  const char* ids[] = {"finding-0", "finding-1", "finding-2"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(QStringLiteral("row %1").arg(i), content);
    b->setObjectName(QString::fromLatin1(ids[i]));
    b->setGeometry(0, i * 80, 200, 60);
    mark_reported_control(b);
  }
  auto* unmarked = new QPushButton(content);
  unmarked->setGeometry(0, 0, 10, 10);
  // The scroll area takes ownership of content, whose height of 400 allows scrolling by up to 400
  // - 100 = 300.
  area->setWidget(content);
  window.show();
  area->verticalScrollBar()->setValue(30);

  const auto shown = reported_controls(window);
  ASSERT_EQ(shown.size(), 2u);  // finding-2 is below the view
  const QPoint top = area->viewport()->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(shown[0].id, "finding-0");
  // Row 0 spans 0 to 60; scrolled by 30, its lower 30 pixels remain.
  EXPECT_EQ(shown[0].rect, QRect(top, QSize(200, 30)));  // cut by the view's top edge
  EXPECT_EQ(shown[1].id, "finding-1");
  // Row 1 starts at 80 - 30 = 50 and would end at 110, so the lower edge of the view at 100 leaves
  // 50 of its 60 pixels.
  EXPECT_EQ(shown[1].rect, QRect(top + QPoint(0, 50), QSize(200, 50)));
  EXPECT_EQ(shown[1].text, "row 1");
}

// A long findings list is built a slice per turn of the event loop, so that its arrival holds
// no frame, and ends with every row in the checker's order.
TEST(PreflightSection, ManyFindingsAreBuiltASliceAtATime) {
  testing::qt_app();
  MainWindow window(nullptr);
  window.resize(1200, 900);
  window.show();
  Viewer& v = window.viewer();
  window.open_path(std::filesystem::path(TUNSEL_SOURCE_DIR) / "samples" / "sample.pdf");
  // The check of the opened file has to finish first, so that its outcome cannot replace the
  // findings stored below.
  ASSERT_TRUE(testing::spin_until(
      [&] {
        window.sync();
        const auto& state = v.current().preflight;
        return state && std::holds_alternative<preflight_state::Done>(*state);
      },
      20000));
  preflight_state::Done done;
  for (std::uint64_t page = 1; page <= 100; ++page) {
    preflight::append_finding(done.findings, preflight::CheckId::FontNotEmbedded,
                              preflight::Severity::Warning, page, "");
  }
  v.store_preflight(v.active_tab_id(), std::move(done));
  window.sync();
  // Collects the visible rows in the order of the object tree, so the names can be compared with
  // the order of the findings.
  const auto shown = [&] {
    std::vector<QString> ids;
    for (const ClickRow* row : window.findChildren<ClickRow*>(QRegularExpression("^finding-"))) {
      if (row->isVisible()) ids.push_back(row->objectName());
    }
    return ids;
  };
  // The event loop has not turned since the sync, so only the first slice may exist, far fewer
  // than 100 rows.
  EXPECT_LE(window.findChildren<ClickRow*>(QRegularExpression("^finding-")).size(), 24);
  EXPECT_LE(shown().size(), 12u);
  // The remaining rows appear while spin_until turns the loop.
  ASSERT_TRUE(testing::spin_until([&] { return shown().size() == 100; }));
  const auto order = shown();
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], QStringLiteral("finding-%1").arg(i));
  }
  const auto* last = window.findChild<ClickRow*>(QStringLiteral("finding-99"));
  // Pages count from 1 and rows from 0, so finding-99 belongs to page 100.
  EXPECT_EQ(last->findChildren<QLabel*>()[0]->text(), QStringLiteral("Page 100"));
}

// A window short enough for the sidebar to scroll: its scroll bar takes width from the sections,
// and no control of theirs may end up beneath it, in any language.
TEST(SidebarColumn, EveryControlFitsBesideTheScrollBarInEveryLanguage) {
  testing::qt_app();
  MainWindow window(nullptr);
  window.resize(1200, 700);
  window.show();
  window.open_path(std::filesystem::path(TUNSEL_SOURCE_DIR) / "samples" / "sample.pdf");
  // Waits for the inks, so the sidebar is measured with the file's content in it.
  ASSERT_TRUE(testing::spin_until([&] {
    window.sync();
    return !window.viewer().current().inks.empty();
  }));
  auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("sidebar-scroll"));
  ASSERT_NE(scroll, nullptr);
  for (Language language :
       {Language::Polish, Language::English, Language::Ukrainian, Language::German, Language::Czech,
        Language::Slovak, Language::French}) {
    Settings settings;
    settings.language = language;
    window.set_settings(settings, std::nullopt, std::nullopt);
    // Several rounds, because new texts can change heights, then the scroll bar, then the width
    // left for the sections.
    for (int i = 0; i < 5; ++i) {
      window.sync();
      QCoreApplication::processEvents();
    }
    // Without a visible scroll bar the widths below would not test the narrow case.
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    const QWidget* viewport = scroll->viewport();
    for (const QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
      if (!w->isVisible() || w->objectName().isEmpty()) continue;
      // The mapped point is one past the last column, so equality still fits: a control at 10 with
      // width 290 gives 300 in a viewport of 300.
      EXPECT_LE(w->mapTo(viewport, QPoint(w->width(), 0)).x(), viewport->width())
          << "language " << static_cast<int>(language) << ": " << w->objectName().toStdString();
    }
  }
}

}  // namespace
}  // namespace tunsel::app
