/*
 * Asks for file paths without blocking: each function returns at once and the answer comes later
 * through a callback. Preset answers, once given, replace the dialogs for the rest of the run and
 * also arrive from the event loop, so callers see the same order of events. The parent is held by
 * a weak pointer, and no answer is given once it is gone.
 */
#include "tunsel-app-ui/file_dialogs.h"

#include <QFileDialog>
#include <QTimer>

namespace tunsel::app {
namespace {

struct Presets {
  bool active = false;
  std::optional<QStringList> open;
  std::optional<QString> save;
};

Presets& presets() {
  static Presets p;
  return p;
}

}  // namespace

// Applies to every later question, and the answers are not used up: a second question gets the
// same one. An absent or empty answer stands for a cancelled dialog.
void preset_dialog_answers(std::optional<QStringList> open, std::optional<QString> save) {
  presets() = Presets{true, std::move(open), std::move(save)};
}

// A cancelled dialog gives no callback at all, so a caller must not wait for one to clean up.
void ask_open_paths(QWidget* parent, const QString& title, OpenAnswer answer) {
  QPointer<QWidget> weak(parent);
  if (presets().active) {
    const auto paths = presets().open;
    // Zero delay still means after this function has returned, so the callback never runs inside
    // the caller.
    QTimer::singleShot(0, [weak, paths, answer] {
      if (weak && paths && !paths->isEmpty()) answer(*weak, *paths);
    });
    return;
  }
  auto* dialog = new QFileDialog(parent, title, QString(), QStringLiteral("PDF (*.pdf)"));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                   [weak, answer](const QStringList& paths) {
                     if (weak && !paths.isEmpty()) answer(*weak, paths);
                   });
  dialog->open();
}

void ask_save_path(QWidget* parent, const QString& title, const QString& default_name,
                   SaveAnswer answer) {
  QPointer<QWidget> weak(parent);
  if (presets().active) {
    const auto path = presets().save;
    QTimer::singleShot(0, [weak, path, answer] {
      if (weak && path && !path->isEmpty()) answer(*weak, *path);
    });
    return;
  }
  auto* dialog = new QFileDialog(parent, title, default_name);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [weak, answer](const QString& path) {
    if (weak && !path.isEmpty()) answer(*weak, path);
  });
  dialog->open();
}

// Unlike ask_save_path(), this one also reports a cancel, as an empty optional. As long as the
// parent lives, the caller hears back either way and can end a state it began before asking.
void ask_save_path_or_cancel(QWidget* parent, const QString& title, const QString& default_name,
                             SaveOrCancelAnswer answer) {
  QPointer<QWidget> weak(parent);
  if (presets().active) {
    const auto path = presets().save;
    QTimer::singleShot(0, [weak, path, answer] {
      if (!weak) return;
      answer(*weak, path && !path->isEmpty() ? path : std::nullopt);
    });
    return;
  }
  auto* dialog = new QFileDialog(parent, title, default_name);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  // The file is created new: an existing name is answered by the writer ("Choose a new
  // file. …"), never replaced after a confirmation.
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [weak, answer](const QString& path) {
    if (weak) answer(*weak, path.isEmpty() ? std::nullopt : std::optional<QString>(path));
  });
  // Closing the dialog without a choice lands here, while an accepted one goes through
  // fileSelected.
  QObject::connect(dialog, &QFileDialog::rejected, dialog, [weak, answer] {
    if (weak) answer(*weak, std::nullopt);
  });
  dialog->open();
}

}  // namespace tunsel::app
