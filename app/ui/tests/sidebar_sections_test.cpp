#include "tunsel-app-ui/sidebar_sections.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace tunsel::app {
namespace {

TEST(ReportedControls, ListWhatShowsClippedToItsScrollArea) {
  testing::qt_app();
  QWidget window;
  window.resize(200, 100);
  auto* area = new QScrollArea(&window);
  area->setGeometry(0, 0, 200, 100);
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
  area->setWidget(content);
  window.show();
  area->verticalScrollBar()->setValue(30);

  const auto shown = reported_controls(window);
  ASSERT_EQ(shown.size(), 2u);  // finding-2 is below the view
  const QPoint top = area->viewport()->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(shown[0].id, "finding-0");
  EXPECT_EQ(shown[0].rect, QRect(top, QSize(200, 30)));  // cut by the view's top edge
  EXPECT_EQ(shown[1].id, "finding-1");
  EXPECT_EQ(shown[1].rect, QRect(top + QPoint(0, 50), QSize(200, 50)));
  EXPECT_EQ(shown[1].text, "row 1");
}

}  // namespace
}  // namespace tunsel::app
