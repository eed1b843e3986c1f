/*
 * Builds the looks of containers, texts, icons, inputs and pick lists, mostly from palette
 * colours. Container styles grow in layers: fill() sets background and radius, bordered() adds a
 * line to that, and with_shadow() adds a shadow to either. Styles are passed and returned by
 * value, so no function changes what another has returned.
 */
#include "kavelo/app/theme/container_styles.hpp"

#include "kavelo/app/theme/palette.hpp"

namespace kavelo::app::theme {
namespace {

namespace p = palette;

// Only the background and the radius are set; border width, border colour, text colour and shadow
// keep their defaults. A plain number passed as the radius converts to CornerRadii.
ContainerStyle fill(Color color, CornerRadii radius = {}) {
  ContainerStyle style;
  style.background = color;
  style.border.radius = radius;
  return style;
}

ContainerStyle bordered(Color color, Color border, float width, float radius) {
  ContainerStyle style = fill(color, radius);
  // Colour and width are set one at a time because assigning a whole new Border would drop the
  // radius that fill() has stored.
  style.border.color = border;
  style.border.width = width;
  return style;
}

// Works on its own copy of the style and replaces any shadow already there. The shadow is black,
// so callers choose only its strength, offset and blur.
ContainerStyle with_shadow(ContainerStyle style, float opacity_percent, float dx, float dy, float blur) {
  style.shadow = Shadow{rgba(0x000000, opacity_percent), dx, dy, blur};
  return style;
}

}  // namespace

ContainerStyle solid_background_style(Color color) { return fill(color); }
ContainerStyle divider_fill_style() { return fill(p::kDivider); }
ContainerStyle rule_fill_style() { return fill(p::kBorder); }
ContainerStyle white_fill_style() { return fill(p::kWhite); }
ContainerStyle tab_bar_style() { return fill(p::kTabStrip); }
ContainerStyle modal_backdrop_style() { return fill(p::kModalBackdrop); }
ContainerStyle dim_backdrop_style() { return fill(p::kDimBackdrop); }

ContainerStyle rounded_fill_style(Color color, CornerRadii radius) { return fill(color, radius); }
// Uses four separate radii: 8 for the first and last corner, 0 for the two between.
ContainerStyle left_rounded_fill_style(Color color) { return fill(color, CornerRadii(8, 0, 0, 8)); }
ContainerStyle accent_fill_style(float radius) { return fill(p::kAccentBlue, radius); }
ContainerStyle error_banner_style() { return fill(p::kErrorBanner, 10); }
ContainerStyle dark_pill_style() { return fill(p::kDarkPill, 9999); }

// The number at the end of each enumerator is its radius, so Mist12 has 12 and VioletBadge3 has 3;
// keep both in step when changing one.
ContainerStyle rounded_fill_style(RoundedFill which) {
  switch (which) {
    case RoundedFill::SoftGrey8: return fill(p::kSurfaceF2F2F4, 8);
    case RoundedFill::Mist12: return fill(p::kSurfaceF6F6F7, 12);
    case RoundedFill::Slate10: return fill(p::kSlateF1F5F9, 10);
    case RoundedFill::Cloud6: return fill(p::kSurfaceF6F7F9, 6);
    case RoundedFill::VioletBadge3: return fill(p::kVioletBadge, 3);
    case RoundedFill::SlateBadge3: return fill(p::kSlateE2E8F0, 3);
  }
  // Reached only by a value outside the enumerators above; it gets the SoftGrey8 look. With no
  // default case, compilers can warn when a new enumerator is not handled.
  return fill(p::kSurfaceF2F2F4, 8);
}

// As with RoundedFill, the trailing number is the radius: Grey4 and Grey4Dark have 4, Cool12 has
// 12. The line width is 1 throughout.
ContainerStyle bordered_panel_style(BorderedPanel panel) {
  switch (panel) {
    case BorderedPanel::Grey4: return bordered(p::kSurfaceF2F2F4, p::kBorder, 1, 4);
    case BorderedPanel::Grey4Dark: return bordered(p::kSurfaceF0F0F2, p::kBorder, 1, 4);
    case BorderedPanel::White12: return bordered(p::kWhite, p::kBorder, 1, 12);
    case BorderedPanel::White10: return bordered(p::kWhite, p::kBorder, 1, 10);
    case BorderedPanel::Light6: return bordered(p::kSurfaceFAFAFA, p::kBorder, 1, 6);
    case BorderedPanel::Cool12: return bordered(p::kSurfaceFAFAFB, p::kBorderE5E7EB, 1, 12);
  }
  // A value outside the enumerators looks like White12.
  return bordered(p::kWhite, p::kBorder, 1, 12);
}

ContainerStyle search_field_style() { return bordered(p::kSurfaceF7F7F8, p::kBorder, 1, 10); }
ContainerStyle swatch_panel_style(Color color) { return bordered(color, p::kBorderCCCCCC, 1, 7); }
ContainerStyle colour_preview_style(Color color) { return bordered(color, p::kBorderCCCCCC, 1, 6); }

ContainerStyle selectable_swatch_style(Color color, bool selected) {
  // The radius is 10 either way; selection changes only the line, from grey at width 1 to accent
  // at width 2.
  return selected ? bordered(color, p::kAccentBlue, 2, 10) : bordered(color, p::kBorderCCCCCC, 1, 10);
}

ContainerStyle outline_box_style(Color color) {
  // The background is left unset, so only the outline is drawn.
  ContainerStyle style;
  style.border = Border{color, 1.8F, CornerRadii(2)};
  return style;
}

ContainerStyle flag_fill_style(std::uint8_t flag) {
  ContainerStyle style;
  // Only the value 1 gives a fill; 0, 2 or any other flag leaves the background unset. The radius
  // is set in every case.
  if (flag == 1) style.background = p::kHoverFill;
  style.border.radius = CornerRadii(6);
  return style;
}

// The strongest and widest of the shadows here: opacity 25, moved down by 8 and blurred by 40,
// against 12, 2 and 8 for the popover.
ContainerStyle dialog_card_style() { return with_shadow(fill(p::kWhite, 16), 25, 0, 8, 40); }
ContainerStyle sign_in_card_style() { return with_shadow(bordered(p::kWhite, p::kBorderECECEC, 1, 16), 10, 0, 4, 24); }
ContainerStyle menu_card_style() { return with_shadow(bordered(p::kWhite, p::kBorderE6E6E6, 1, 12), 13, 0, 2, 14); }
ContainerStyle popover_card_style() { return with_shadow(fill(p::kWhite, 8), 12, 0, 2, 8); }
// Shared with success_card_style, so a new radius or shadow here changes that card too.
ContainerStyle tinted_card_style(Color fill_color, Color border) {
  return with_shadow(bordered(fill_color, border, 1, 14), 12, 0, 8, 24);
}
ContainerStyle success_card_style() { return tinted_card_style(p::kSuccessFill, p::kSuccessBorder); }
ContainerStyle floating_panel_style() { return with_shadow(bordered(p::kWhite, p::kBorderE6E6E6, 1, 8), 18, 0, 2, 12); }

ContainerStyle tooltip_style() {
  ContainerStyle style = fill(p::kTooltip, 6);
  // fill() leaves the text colour unset, so it is added here to go with the tooltip's own
  // background.
  style.text_color = p::kWhite;
  return style;
}

ContainerStyle sign_in_backdrop_style() {
  ContainerStyle style;
  // The stops run in rising order from 0 to 1, with the second colour exactly halfway.
  style.background = LinearGradient{2.35F, {GradientStop{0.0F, p::kSignInStop0}, GradientStop{0.5F, p::kSignInStop1},
                                            GradientStop{1.0F, p::kSignInStop2}}};
  return style;
}

ContainerStyle side_panel_item_style(bool accent) {
  // The accent changes only the colour; both kinds of item keep the radius of 14.
  return fill(accent ? p::kSidePanelItemAccent : p::kSidePanelItem, 14);
}
ContainerStyle side_panel_backdrop_style() { return fill(p::kSidePanelBackdrop); }
ContainerStyle colour_container_style(Color color) { return fill(color); }

TextStyle dark_text_style() { return {p::kBodyText}; }
TextStyle muted_text_style() { return {p::kSecondaryText}; }
TextStyle strong_text_style() { return {p::kStrongText2}; }
TextStyle white_text_style() { return {p::kWhite}; }
TextStyle star_text_style() { return {p::kFavouriteStar}; }
TextStyle error_text_style() { return {p::kErrorText}; }
TextStyle contrast_text_style(bool on_dark) { return {on_dark ? p::kWhite : p::kBodyText}; }
// Sets no colour, unlike the text styles above, which each name one.
TextStyle default_text_style() { return {}; }
IconStyle tinted_icon_style(Color color) { return {color}; }

TextInputStyle bare_input_style() {
  // The values are positional, so their order must follow the fields of TextInputStyle; several
  // neighbours are plain colours, and a swap would still compile. Background and border are left
  // blank so the input shows no frame of its own.
  return TextInputStyle{kTransparent, Border{}, p::kSecondaryText, p::kSecondaryText, p::kBodyText, p::kSoftBlue};
}

PickListStyle pick_list_style() {
  // Shares the radius of 8 with pick_list_menu_style, so the closed field and its open menu have
  // matching corners.
  return PickListStyle{p::kWhite, p::kBodyText, p::kSecondaryText, p::kBodyText, Border{p::kBorder, 1, CornerRadii(8)}};
}

PickListMenuStyle pick_list_menu_style() {
  // The default Shadow{} adds no shadow settings, so the border is what sets the menu apart from
  // the page.
  return PickListMenuStyle{p::kWhite, Border{p::kSurfaceE0E0E0, 1, CornerRadii(8)}, p::kBodyText, p::kAccentBlue,
                           p::kSoftBlue, Shadow{}};
}

}  // namespace kavelo::app::theme
