// A one-line label that shows as much of its text as fits and ends a cut text with "…", so a
// long title or label never runs out of its place nor stops mid-letter.
#pragma once

#include <QLabel>
#include <QString>

namespace tunsel::app {

class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
  void set_full_text(const QString& text);
  const QString& full_text() const { return full_; }
  // What is drawn at the current width.
  QString shown_text() const;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  QString full_;
};

}  // namespace tunsel::app
