/*
 * Fills the card it is handed with builder controls whose values come from the selection's shape
 * props, and enters its two fill functions in the popup table under their ids.
 */
#include "kavelo/app/view/property_popup_rules.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "popup_builder.hpp"

// The frame's popups: its title's colour and the title's fill.
namespace kavelo::desktop::popups {
namespace {

void title_colour_popup(PopupBuilder& b) {
  b.colours(app::kTitlePalette, text_message_of<app::msg::FrameTitleColorPicked>(),
            [](const PopupContext& c) { return shape_props(c).title_color; });
}

void title_fill_popup(PopupBuilder& b) {
  // The getter reads the context passed to it rather than a captured one, because it runs once
  // during the build and again on each refresh with the context of that moment.
  b.slider(app::texts::popup::kOpacitySlider, app::kOpacityRange.lowest, app::kOpacityRange.highest,
           value_of<app::msg::FrameTitleFillOpacitySet>(),
           [](const PopupContext& c) { return shape_props(c).title_fill_opacity; });
  b.colours(app::kShapeFillPalette, text_message_of<app::msg::FrameTitleFillColorPicked>(),
            [](const PopupContext& c) { return shape_props(c).title_fill_color; });
}

}  // namespace

void add_frame_popups(PopupTable& table) {
  table.add("title-color", title_colour_popup);
  table.add("title-fill", title_fill_popup);
}

}  // namespace kavelo::desktop::popups
