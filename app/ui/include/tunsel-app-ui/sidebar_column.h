// The left column of the body: the sidebar at its width, its four sections in a scrolling
// column, with its resize handle on the right edge, or, while the sidebar is hidden, the 52-pixel
// rail with one button per section.
#pragma once

#include <QRect>
#include <QScrollArea>
#include <QWidget>
#include <array>
#include <utility>
#include <vector>

#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class SidebarColumn final : public QWidget {
 public:
  SidebarColumn(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language);
  QWidget* handle() const { return handle_; }
  // The sidebar's controls that show on screen, by element id, for the test report.
  std::vector<std::pair<QString, QRect>> shown_controls() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Viewer& viewer_;
  QWidget* handle_;
  QScrollArea* scroll_;
  std::array<class SidebarSection*, 4> sections_{};
  std::optional<Rgb> styled_background_;
};

class Rail final : public QWidget {
 public:
  Rail(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme);

 private:
  Viewer& viewer_;
  std::array<StyledButton*, 4> buttons_{};
  std::optional<Rgb> styled_background_;
};

}  // namespace tunsel::app
