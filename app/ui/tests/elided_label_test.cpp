/*
 * Checks that the label cuts its text to its own width and shows it whole once there is room.
 */
#include "tunsel-app-ui/elided_label.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace tunsel::app {
namespace {

TEST(ElidedLabel, CutsLongTextWithAnEllipsisAndShowsWhatFitsWhole) {
  testing::qt_app();
  const QString title = QStringLiteral("a-very-long-customer-file-name-for-the-press-v12.pdf");
  ElidedLabel label(title);
  label.resize(80, 20);
  label.show();
  const QString cut = label.text();
  EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
  EXPECT_LE(label.fontMetrics().horizontalAdvance(cut), 80);
  // Without its last character, the ellipsis, the cut text must be a prefix of the title.
  EXPECT_TRUE(title.startsWith(cut.chopped(1)));

  label.resize(2000, 20);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(label.text(), title);
  label.set_full_text(QStringLiteral("short.pdf"));
  EXPECT_EQ(label.text(), QStringLiteral("short.pdf"));
  // A zero minimum width lets a layout shrink the label below its text.
  EXPECT_EQ(label.minimumSizeHint().width(), 0);
}

}  // namespace
}  // namespace tunsel::app
