// The document tab bar: one tab per document (file icon or warning, title, close button) and
// the new-tab button. Tabs are rebuilt only when the tab list changes; every listener holds
// the tab's id, never its position.
#pragma once

#include <QHBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class TabBar final : public QWidget {
 public:
  TabBar(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme);

 private:
  struct Shown {
    std::uint64_t id;
    std::string title;
    bool active;
    bool warning;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  void rebuild(const Theme& theme);

  Viewer& viewer_;
  QWidget* strip_ = nullptr;
  QHBoxLayout* strip_layout_ = nullptr;
  StyledButton* new_tab_ = nullptr;
  std::vector<Shown> shown_;
  std::optional<Rgb> styled_background_;
};

}  // namespace tunsel::app
