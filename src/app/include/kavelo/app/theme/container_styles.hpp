#pragma once

#include <cstdint>

#include "kavelo/app/theme/style_records.hpp"

// Container, text, icon and input styles. Each returns the whole record; fields a style does not name
// keep the defaults: no border, no shadow, radius 0, snapping on.
namespace kavelo::app::theme {

// Plain fills without border.
ContainerStyle solid_background_style(Color color);
ContainerStyle divider_fill_style();  // #D8D8D8
ContainerStyle rule_fill_style();     // #E2E2E2
ContainerStyle white_fill_style();
ContainerStyle tab_bar_style();  // #F5F5F5
ContainerStyle modal_backdrop_style();
ContainerStyle dim_backdrop_style();

// Rounded fills.
ContainerStyle rounded_fill_style(Color color, CornerRadii radius);
ContainerStyle left_rounded_fill_style(Color color);  // 8 on the left corners, 0 on the right
ContainerStyle accent_fill_style(float radius);        // #1F4FD6: 8, 14 or a given radius
ContainerStyle error_banner_style();
ContainerStyle dark_pill_style();

enum class RoundedFill : std::uint8_t {
  SoftGrey8,     // #F2F2F4, 8
  Mist12,        // #F6F6F7, 12
  Slate10,       // #F1F5F9, 10
  Cloud6,        // #F6F7F9, 6
  VioletBadge3,  // #7C3AED, 3
  SlateBadge3,   // #E2E8F0, 3
};
ContainerStyle rounded_fill_style(RoundedFill fill);

// Panels with a 1 px border.
enum class BorderedPanel : std::uint8_t {
  Grey4,      // #F2F2F4, #E2E2E2, 4
  Grey4Dark,  // #F0F0F2, #E2E2E2, 4
  White12,    // #FFFFFF, #E2E2E2, 12: section cards of the boards pages
  White10,    // #FFFFFF, #E2E2E2, 10
  Light6,     // #FAFAFA, #E2E2E2, 6
  Cool12,     // #FAFAFB, #E5E7EB, 12
};
ContainerStyle bordered_panel_style(BorderedPanel panel);
ContainerStyle search_field_style();
ContainerStyle swatch_panel_style(Color color);
// The colour picker's current colour, already turned from hue, saturation and value into RGB.
ContainerStyle colour_preview_style(Color color);
ContainerStyle selectable_swatch_style(Color color, bool selected);
ContainerStyle outline_box_style(Color color);
ContainerStyle flag_fill_style(std::uint8_t flag);

// Cards with a shadow.
ContainerStyle dialog_card_style();
ContainerStyle sign_in_card_style();
ContainerStyle menu_card_style();
ContainerStyle popover_card_style();
ContainerStyle tinted_card_style(Color fill, Color border);
ContainerStyle success_card_style();
ContainerStyle floating_panel_style();
ContainerStyle tooltip_style();
ContainerStyle sign_in_backdrop_style();

// The side panel's rows: #7C3AED with the accent flag, else #E2E8F0; radius 14, text inherited.
ContainerStyle side_panel_item_style(bool accent);
// Black at 0.2 over the board while the side panel is open.
ContainerStyle side_panel_backdrop_style();
// The given colour, radius 0, text inherited.
ContainerStyle colour_container_style(Color color);

// Texts and icons.
TextStyle dark_text_style();
TextStyle muted_text_style();
TextStyle strong_text_style();
TextStyle white_text_style();
TextStyle star_text_style();
TextStyle error_text_style();
TextStyle contrast_text_style(bool on_dark);
TextStyle default_text_style();
IconStyle tinted_icon_style(Color color);

// Inputs.
TextInputStyle bare_input_style();
PickListStyle pick_list_style();
PickListMenuStyle pick_list_menu_style();

}  // namespace kavelo::app::theme
