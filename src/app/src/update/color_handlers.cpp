#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/element_style_actions.hpp"
#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/service/action_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "update/handlers.hpp"

// The colour picker of the property panel's colour popovers and the user's custom colours. Every move in
// the picker applies at once to the property of the open popover, through the palettes' own path;
// confirming a colour also puts it first among the custom colours and saves the lists for the user.
namespace kavelo::app {

namespace {

constexpr std::string_view default_colour = "#E91E63";
constexpr Hsv default_picker_colour{330.0F, 0.8F, 0.9F};
constexpr std::size_t custom_colour_limit = 12;

// The stroke colour of the kind whose rules name the popover as its stroke colour's; none for another.
std::optional<std::string> stroke_colour(Selection selection, std::string_view menu, const ElementRules& rules) {
  for (const ElementKindRules& kind : rules.kinds()) {
    if (kind.stroke_color_menu.empty() || kind.stroke_color_menu != menu) continue;
    return read_stroke_props(selection, kind.kind).color;
  }
  return std::nullopt;
}

// The colour the open popover's target has now on the selection; the default one when there is none.
std::string colour_in_use(const AppState& state, const ElementRules& rules) {
  const auto& selection = state.panel.selection;
  const auto& menu = state.panel.open_menu;
  std::optional<std::string> colour;
  if (selection && menu) {
    const std::string_view target = *menu;
    if (target == "fill") colour = read_shape_props(*selection).fill_color;
    if (target == "stroke") colour = read_shape_props(*selection).stroke_color;
    if (target == "text-color") colour = read_text_props(*selection).color;
    if (target == "text-bg") colour = read_text_props(*selection).bg_color;
    if (target == "text-fill") colour = read_text_props(*selection).fill_color;
    if (auto stroke = stroke_colour(*selection, target, rules)) colour = std::move(stroke);
    if (target == "tc-color") colour = read_task_card_fields(*selection).color;
  }
  if (!colour || colour->empty() || *colour == "none") return std::string(default_colour);
  return *colour;
}

Hsv picker_colour(const ColorState& colors) {
  return Hsv{colors.picker_hue, colors.picker_saturation, colors.picker_value};
}

void set_picker_colour(ColorState& colors, const Hsv& colour) {
  colors.picker_hue = colour.hue;
  colors.picker_saturation = colour.saturation;
  colors.picker_value = colour.value;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The picker moved: its colour is shown in the field and applied.
Task apply_picker_colour(HandlerContext& context) {
  ColorState& colors = context.state.colors;
  std::string hex = hsv_to_hex(picker_colour(colors));
  colors.color_hex_text = hex;
  apply_style_change(context.state, context.slots, hex);
  return Task::none();
}

}  // namespace

Task handle(HandlerContext& context, msg::ToggleColorPicker&&) {
  ColorState& colors = context.state.colors;
  colors.color_picker_open = !colors.color_picker_open;
  if (!colors.color_picker_open) return Task::none();
  set_picker_colour(colors, rgb_to_hsv(colour_in_use(context.state, kind_rules(context.slots))).value_or(default_picker_colour));
  colors.color_hex_text = hsv_to_hex(picker_colour(colors));
  return Task::none();
}

Task handle(HandlerContext& context, msg::ColorSvPicked&& message) {
  ColorState& colors = context.state.colors;
  colors.picker_saturation = message.saturation;
  colors.picker_value = message.value;
  return apply_picker_colour(context);
}

Task handle(HandlerContext& context, msg::ColorHuePicked&& message) {
  context.state.colors.picker_hue = message.hue;
  return apply_picker_colour(context);
}

Task handle(HandlerContext& context, msg::ColorHexEdited&& message) {
  ColorState& colors = context.state.colors;
  const auto colour = rgb_to_hsv(message.text);
  colors.color_hex_text = std::move(message.text);  // the field keeps what was typed
  if (!colour) return Task::none();
  set_picker_colour(colors, *colour);
  apply_style_change(context.state, context.slots, hsv_to_hex(*colour));
  return Task::none();
}

Task handle(HandlerContext& context, msg::CustomColorPicked&& message) {
  const auto colour = normalize_hex_color(message.color);
  if (!colour) return Task::none();
  apply_style_change(context.state, context.slots, *colour);
  ColorState& colors = context.state.colors;
  std::erase_if(colors.custom_colors, [&](const std::string& kept) { return same_ignoring_case(kept, *colour); });
  colors.custom_colors.insert(colors.custom_colors.begin(), *colour);
  if (colors.custom_colors.size() > custom_colour_limit) colors.custom_colors.resize(custom_colour_limit);
  colors.color_picker_open = false;
  const SessionState& session = context.state.session;
  if (!session.auth_token) return Task::none();
  return Task::job(save_colour_preferences_task(session.api_base, session.auth_token, colors.recent_colors,
                                                colors.custom_colors, rest_transport(session.api_base)));
}

Task handle(HandlerContext& context, msg::ColorPrefsLoaded&& message) {
  context.state.colors.recent_colors = std::move(message.recent);
  context.state.colors.custom_colors = std::move(message.custom);
  return Task::none();
}

}  // namespace kavelo::app
