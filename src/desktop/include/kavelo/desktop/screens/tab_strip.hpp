#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QWidget>

#include "kavelo/app/state/records.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QBoxLayout;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class StyledButton;
class TabButton;

// The strip of open tabs, 38 px high, that serves as the window's title bar: a divider, each tab followed
// by a divider, and the empty rest, whose press sends `TitleBarPressed`. It is built again only when the
// tabs themselves change; a new active or hovered tab restyles the tabs in place.
class TabStrip : public QWidget {
 public:
  explicit TabStrip(Dispatch dispatch, QWidget* parent = nullptr);

  void show_state(const app::AppState& state);

  // The tab buttons in strip order.
  const std::vector<StyledButton*>& tabs() const { return tabs_; }
  QWidget* empty_area() const { return filler_; }

 private:
  void rebuild();

  Dispatch dispatch_;
  QBoxLayout* row_;
  std::vector<StyledButton*> tabs_;
  std::vector<TabButton*> buttons_;
  QWidget* filler_ = nullptr;
  std::vector<app::OpenTab> shown_tabs_;
  std::size_t shown_active_ = 0;
  std::optional<std::size_t> shown_hovered_;
  bool built_ = false;
};

}  // namespace kavelo::desktop
