/*
 * Runs jobs, tickers and file dialogs against live and destroyed widgets, and checks where and
 * whether their callbacks run. A job works on its own thread and its result is applied on the main
 * one, while nothing reaches a widget that has been destroyed. The tests turn the event loop
 * themselves through spin_until.
 */
#include "tunsel-app-ui/background_tasks.h"

#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "tunsel-app-ui/file_dialogs.h"

namespace tunsel::app {
namespace {

TEST(BackgroundTasks, JobsRunOffTheMainThreadAndApplyOnIt) {
  testing::qt_app();
  QWidget target;
  QThread* job_thread = nullptr;
  QThread* apply_thread = nullptr;
  int applied = 0;
  run_background(
      &target,
      [&job_thread] {
        job_thread = QThread::currentThread();
        return 41;
      },
      [&](QWidget&, int value) {
        apply_thread = QThread::currentThread();
        applied = value + 1;
      });
  ASSERT_TRUE(testing::spin_until([&] { return applied != 0; }));
  EXPECT_EQ(applied, 42);
  EXPECT_NE(job_thread, QThread::currentThread());
  EXPECT_EQ(apply_thread, QThread::currentThread());
}

TEST(BackgroundTasks, AnOutcomeForAWidgetThatIsGoneIsDropped) {
  testing::qt_app();
  auto target = std::make_unique<QWidget>();
  // Both flags are atomic because the job thread and the test thread share them.
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  bool applied = false;
  run_background(
      target.get(),
      [&] {
        while (!release) QThread::msleep(1);
        finished = true;
        return 1;
      },
      [&](QWidget&, int) { applied = true; });
  // The widget goes while the job is still held in its loop, so the result is bound to come too
  // late.
  target.reset();
  release = true;
  ASSERT_TRUE(testing::spin_until([&] { return finished.load(); }));
  // The predicate never holds, so the loop turns for the full 100 ms and a wrongly delivered
  // result would have time to show.
  testing::spin_until([] { return false; }, 100);
  EXPECT_FALSE(applied);
}

TEST(BackgroundTasks, TheTickerRunsUntilItsTaskEndsOrItsWidgetGoes) {
  testing::qt_app();
  QWidget target;
  int ticks = 0;
  // Returning false ends the ticker: the third tick makes 3 < 3 false.
  run_ticker(&target, [&](QObject&) { return ++ticks < 3; });
  EXPECT_FALSE(testing::spin_until([&] { return ticks > 3; }, 600));
  EXPECT_EQ(ticks, 3);

  auto gone = std::make_unique<QWidget>();
  int late = 0;
  run_ticker(gone.get(), [&](QObject&) { return ++late < 100; });
  gone.reset();
  testing::spin_until([] { return false; }, 300);
  EXPECT_EQ(late, 0);
}

TEST(FileDialogs, AChosenAnswerReachesTheWidgetAndACancelChangesNothing) {
  testing::qt_app();
  QWidget window;
  QStringList opened;
  // The answers are set before the questions: two paths for the open dialog, and nullopt as the
  // cancelled save.
  preset_dialog_answers(QStringList{"/a.pdf", "/b.pdf"}, std::nullopt);
  ask_open_paths(&window, "Open PDF", [&](QWidget&, const QStringList& paths) { opened = paths; });
  bool saved = false;
  ask_save_path(&window, "Save", "out.pdf", [&](QWidget&, const QString&) { saved = true; });
  ASSERT_TRUE(testing::spin_until([&] { return !opened.isEmpty(); }));
  testing::spin_until([] { return false; }, 50);
  EXPECT_EQ(opened, (QStringList{"/a.pdf", "/b.pdf"}));
  EXPECT_FALSE(saved);
}

}  // namespace
}  // namespace tunsel::app
