#pragma once

#include <optional>

#include "kavelo/app/theme/style_records.hpp"

// The button style functions: each takes the button's status and its captured parameters and returns the
// whole record. A widget holds one as a closure over its parameters.
namespace kavelo::app::theme {

// The `hover_button_style` family: no background at rest, a fill while hovered or pressed.
struct HoverButton {
  Color text;
  Color hover_fill;
  float radius = 0.0F;
};

inline constexpr HoverButton kPlainIconButton{rgb(0x000000), rgb(0xF2F2F2), 6};
inline constexpr HoverButton kPlainButton{rgb(0x000000), rgb(0xF2F2F2), 8};
inline constexpr HoverButton kQuietButton{rgb(0x444444), rgb(0xF2F2F2), 6};
inline constexpr HoverButton kQuietRounderButton{rgb(0x444444), rgb(0xF2F2F2), 8};
inline constexpr HoverButton kListRowButton{rgb(0x444444), rgb(0xF2F2F2), 0};
inline constexpr HoverButton kStrongSmallButton{rgb(0x222222), rgb(0xF2F2F2), 4};
inline constexpr HoverButton kStrongButton{rgb(0x222222), rgb(0xF2F2F2), 6};
inline constexpr HoverButton kGreyHoverButton{rgb(0x444444), rgb(0xECECEC), 8};
inline constexpr HoverButton kBlueHoverButton{rgb(0x444444), rgb(0xE7F0FF), 6};

ButtonStyle hover_button_style(const HoverButton& button, ButtonStatus status);

// `surface_button_style`: white at rest, the given fill while hovered.
struct SurfaceButton {
  Color text;
  Color hover_fill;
  std::optional<Color> border;  // 1 px when present
  float radius = 0.0F;
};

inline constexpr SurfaceButton kSurfaceButton{rgb(0x444444), rgb(0xF2F2F2), std::nullopt, 6};
inline constexpr SurfaceButton kBorderedSurfaceButton{rgb(0x444444), rgb(0xF2F2F2), rgb(0xE2E2E2), 10};
inline constexpr SurfaceButton kLargeCardSurfaceButton{rgb(0x444444), rgb(0xF7F7F8), rgb(0xE2E2E2), 12};
inline constexpr SurfaceButton kCardSurfaceButton{rgb(0x444444), rgb(0xF7F7F8), rgb(0xE2E2E2), 10};

ButtonStyle surface_button_style(const SurfaceButton& button, ButtonStatus status);

// `radius` is 6 or 8 where these are used.
ButtonStyle toggle_button_style(std::optional<Color> text, bool active, float radius, ButtonStatus status);
ButtonStyle outline_button_style(ButtonStatus status);
ButtonStyle primary_button_style(ButtonStatus status);
ButtonStyle link_button_style(ButtonStatus status);
ButtonStyle bare_button_style(ButtonStatus status);
ButtonStyle tab_close_button_style(Color text, ButtonStatus status);
ButtonStyle nav_item_style(bool selected, ButtonStatus status);
ButtonStyle chip_button_style(bool selected, ButtonStatus status);
ButtonStyle segment_button_style(bool selected, ButtonStatus status);
ButtonStyle option_card_button_style(bool selected, ButtonStatus status);
ButtonStyle violet_option_style(bool selected, ButtonStatus status);
ButtonStyle accent_toggle_style(bool selected, ButtonStatus status);
ButtonStyle filled_toggle_style(bool selected, ButtonStatus status);
ButtonStyle dark_chip_style(bool on, ButtonStatus status);
ButtonStyle dark_toggle_button_style(Color text, bool on, ButtonStatus status);
ButtonStyle list_toggle_button_style(Color text, bool dark, bool on, ButtonStatus status);
ButtonStyle guarded_hover_button_style(Color text, bool enabled, float radius, ButtonStatus status);
ButtonStyle outlined_hover_button_style(Color text, ButtonStatus status);
ButtonStyle swatch_button_style(Color color, bool selected, float radius, ButtonStatus status);
ButtonStyle swatch_ring_button_style(Color color, bool selected, ButtonStatus status);
// List-like menu entries (statuses, tags, members): #EEF1FF when selected whatever the pointer does, else
// none; text #1A1C20, radius 6, no border.
ButtonStyle list_item_button_style(bool selected, ButtonStatus status);
ButtonStyle tinted_pill_button_style(float red, float green, float blue, ButtonStatus status);
ButtonStyle success_pill_button_style(ButtonStatus status);
ButtonStyle on_dark_button_style(ButtonStatus status);
ButtonStyle soft_slate_button_style(ButtonStatus status);
ButtonStyle danger_text_button_style(ButtonStatus status);
ButtonStyle muted_text_button_style(ButtonStatus status);
ButtonStyle tool_option_button_style(bool active, ButtonStatus status);

// The controls of the panel kit (icon, option, swatch and text buttons): #E7F0FF when active, the given
// hover fill while hovered (and pressed, unless `hover_while_pressed` is false), else none.
ButtonStyle control_button_style(bool active, float radius, ButtonStatus status, bool hover_while_pressed = true);
// `dropdown_button`: #E7F0FF when active else white, text #444444, 1 px #DDDDDD, radius 8.
ButtonStyle dropdown_button_style(bool active, ButtonStatus status);
// `menu_text_button`: #F2F2F2 while hovered or pressed, text #444444, radius 6.
ButtonStyle menu_text_button_style(ButtonStatus status);
// `glyph_button`: text #333333, #F2F2F2 while hovered or pressed, radius 4.
ButtonStyle glyph_button_style(ButtonStatus status);

// The side panel's buttons. The accent one is #EDE9FE with black text in every status, radius 14. The colour
// one fills with `color`, at opacity 0.85 while hovered or pressed and at the colour's own opacity otherwise
// (disabled included), radius 12.
ButtonStyle side_panel_accent_button_style(ButtonStatus status);
ButtonStyle side_panel_colour_button_style(Color color, Color text, ButtonStatus status);
// No background at rest, so the surface behind shows through; #F2F2F2 while hovered or pressed; text
// #333333, radius 4.
ButtonStyle flat_icon_button_style(ButtonStatus status);
// A circle of `size`: the colour as the side panel's colour button fills it, black text, radius size / 2.
ButtonStyle round_colour_button_style(Color color, float size, ButtonStatus status);
// `hover` while hovered or pressed, else `normal`; radius 999 (drawn as fully rounded ends).
ButtonStyle pill_button_style(Color hover, Color normal, Color text, ButtonStatus status);

}  // namespace kavelo::app::theme
