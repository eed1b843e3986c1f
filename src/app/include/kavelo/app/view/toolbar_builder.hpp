#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelo/app/view/property_toolbar_rules.hpp"

// The builder the property toolbar's sections append their entries with, in order: the shared sections in
// the toolbar's own rules and each element kind's sections in its rules.
namespace kavelo::app {

inline constexpr float kToolbarIconWidth = 32.0F;
inline constexpr float kToolbarSwatchWidth = 30.0F;

// A control's message: a fresh `T{args...}` each time the control is used.
template <typename T, typename... Args>
MessageMaker toolbar_message(Args... args) {
  return [... args = std::move(args)]() { return Message(std::in_place_type<T>, T{args...}); };
}

class ToolbarBuilder {
 public:
  explicit ToolbarBuilder(const AppState& state) : state_(state) {}

  const AppState& state() const { return state_; }
  bool is_open(std::string_view popup) const;

  void icon(std::string_view document, MessageMaker message, bool active = false);
  // An icon button that opens its popup: active while the popup is open.
  void popup_icon(std::string_view document, std::string popup);
  void swatch(std::string color, std::string popup);
  void dropdown(std::string label, float width, std::string popup);
  void separator();
  void add(ToolbarEntry entry) { list_.push_back(std::move(entry)); }

  bool empty() const { return list_.empty(); }
  std::vector<ToolbarEntry> take() { return std::move(list_); }

 private:
  const AppState& state_;
  std::vector<ToolbarEntry> list_;
};

// The message that opens (or closes) a popup of the toolbar.
MessageMaker toggle_popup(std::string popup);

}  // namespace kavelo::app
