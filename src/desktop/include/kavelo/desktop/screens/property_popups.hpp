#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/view/property_toolbar_rules.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QWidget;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

// What a popup is built from on one view pass.
struct PopupContext {
  const app::AppState& state;
  const app::PropertyToolbarInputs& inputs;
  std::span<const app::SelectionItem> items;
};

// One popup's content and how it follows the state without being rebuilt: a popup holding inputs,
// sliders or the colour picker keeps them (their focus, caret and drag) while the values they show change.
struct BuiltPopup {
  QWidget* content = nullptr;  // the card, ready to pin; null when the id has no popup for the selection
  std::vector<std::function<void(const PopupContext&)>> refresh;
  // True while one of its controls is being dragged: the popup is then neither rebuilt nor re-placed.
  std::function<bool()> busy;
};

// The structure of popup `id` for the context: while it stays the same, the popup is only refreshed.
std::string popup_structure(std::string_view id, const PopupContext& context);
// Builds popup `id` in its card.
BuiltPopup build_property_popup(std::string_view id, const PopupContext& context, const Dispatch& dispatch,
                                QWidget* parent);

}  // namespace kavelo::desktop
