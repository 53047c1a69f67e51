// The left column of the body: the sidebar at its width, its four sections in a scrolling
// column, with its resize handle on the right edge, or, while the sidebar is hidden, the 52-pixel
// rail with one button per section.
#pragma once

#include <QRect>
#include <QScrollArea>
#include <QWidget>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "tunsel-app-ui/sidebar_sections.h"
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
  std::vector<ShownControl> shown_controls() const;
  // Runs when the column or a section body scrolls or the sections change their height, once
  // laid out (the report follows what shows).
  std::function<void()> on_scrolled;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Viewer& viewer_;
  QWidget* handle_;
  QScrollArea* scroll_;
  std::array<SidebarSection*, 4> sections_{};
  bool moved_queued_ = false;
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
