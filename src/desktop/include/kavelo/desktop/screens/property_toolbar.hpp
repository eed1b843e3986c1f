#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/property_toolbar_rules.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::desktop {

class Card;
class StyledButton;
class TextInput;
struct PopupContext;

// The floating toolbar over the selection, its one open popup and the link editor, as one layer over the
// whole board area. Only its cards take presses; the rest of the layer lets them through to the board.
// `show_state` does nothing when nothing it reads changed; otherwise it keeps every entry widget whose
// place and look are unchanged and refreshes an open popup in place while its structure stays the same.
class PropertyToolbar : public QWidget {
 public:
  explicit PropertyToolbar(Dispatch dispatch, QWidget* parent = nullptr);

  void show_state(const app::AppState& state, const app::PropertyToolbarInputs& inputs);

  Card* toolbar() const { return toolbar_; }
  // The entry widgets in the toolbar's order.
  const std::vector<QWidget*>& entry_widgets() const { return widgets_; }
  const std::vector<app::ToolbarEntry>& entries() const { return entries_; }
  // The shown popup's card and id; null and none without one.
  Card* popup() const { return popup_; }
  const std::optional<std::string>& popup_id() const { return popup_id_; }
  Card* link_editor() const { return link_editor_; }
  TextInput* link_input() const { return link_input_; }
  // How many entry widgets were made since the toolbar was built: a pass that reuses them makes none.
  std::size_t widgets_made() const { return widgets_made_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Seen {
    app::PropertyPanelState panel;
    app::ColorState colors;
    std::vector<app::OpenTab> tabs;
    std::size_t active_tab = 0;
    std::map<std::string, app::RgbaPictureHandle> avatars;
    app::PropertyToolbarInputs inputs;
    bool operator==(const Seen&) const = default;
  };

  QWidget* make_entry(const app::ToolbarEntry& entry, const app::AppState& state);
  void show_entries(const app::AppState& state);
  void show_popup(const app::AppState& state, const app::PropertyToolbarInputs& inputs);
  void show_link_editor(const app::AppState& state);
  void place();
  void refresh_mask();

  Dispatch dispatch_;
  Card* toolbar_;
  std::vector<app::ToolbarEntry> entries_;
  std::vector<QWidget*> widgets_;
  TextInput* font_size_input_ = nullptr;
  Card* popup_ = nullptr;
  std::optional<std::string> popup_id_;
  std::string popup_structure_;
  std::vector<std::function<void(const PopupContext&)>> popup_refresh_;
  std::function<bool()> popup_busy_;
  bool popup_deferred_ = false;  // a rebuild waits for the end of a drag
  Card* link_editor_;
  TextInput* link_input_;
  StyledButton* link_remove_;
  std::optional<app::PropertyToolbarLayout> layout_;
  std::optional<Seen> seen_;
  std::size_t widgets_made_ = 0;
};

}  // namespace kavelo::desktop
