// The two dialog waiters: the platform's open and save dialogs, shown without blocking the
// event loop, whose answer is applied only while the widget that asked still exists. A
// cancelled dialog changes nothing. Tests replace the dialogs with preset answers.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace tunsel::app {

using OpenAnswer = std::function<void(QWidget&, const QStringList& paths)>;
using SaveAnswer = std::function<void(QWidget&, const QString& path)>;

// "Open PDF": `answer` gets the chosen paths in order (never an empty list).
void ask_open_paths(QWidget* parent, const QString& title, OpenAnswer answer);
// `answer` gets the chosen path (never empty).
void ask_save_path(QWidget* parent, const QString& title, const QString& default_name,
                   SaveAnswer answer);

// The same save dialog for work that must also hear of a cancel: `answer` gets the chosen
// path, or none when the dialog was cancelled.
using SaveOrCancelAnswer = std::function<void(QWidget&, std::optional<QString> path)>;
void ask_save_path_or_cancel(QWidget* parent, const QString& title, const QString& default_name,
                             SaveOrCancelAnswer answer);

// Test seam: while set, the dialogs are not shown and answer these (none = cancelled).
void preset_dialog_answers(std::optional<QStringList> open, std::optional<QString> save);

}  // namespace tunsel::app
