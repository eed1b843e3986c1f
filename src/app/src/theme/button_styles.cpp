/*
 * Turns a button's state into its look. Each style function picks a fill, a text colour and a
 * border and joins them through button(), and those that react to the pointer mostly choose the
 * fill with rest_or_hover(). The functions keep no state, so the same arguments give the same
 * style. Where a selected or active button has one fill for both cases, hovering changes nothing
 * on it.
 */
#include "kavelo/app/theme/button_styles.hpp"

#include "kavelo/app/theme/palette.hpp"

namespace kavelo::app::theme {
namespace {

namespace p = palette;

using Fill = std::optional<Background>;

// An unset background, as opposed to kTransparent, which is a background that has been set.
constexpr Fill kNone = std::nullopt;

// The radius is kept although no line is drawn, so the style still describes rounded corners.
Border no_border(float radius) { return Border{kTransparent, 0.0F, CornerRadii(radius)}; }
Border line_border(Color color, float width, float radius) { return Border{color, width, CornerRadii(radius)}; }

// Fields not assigned here, such as snap, keep the defaults of ButtonStyle.
ButtonStyle button(Fill background, Color text, Border border) {
  ButtonStyle style;
  style.background = background;
  style.text_color = text;
  style.border = border;
  return style;
}

// A colour at 0.85 while hovered or pressed, else at its own opacity.
Color hover_dimmed(Color color, ButtonStatus status) {
  // The opacity is replaced, not multiplied: a colour at 1.0 fades to 0.85, but one at 0.5 becomes
  // more opaque.
  if (is_hover(status)) color.a = 0.85F;
  return color;
}

// The fill of a style with one look at rest and another while hovered or pressed.
Fill rest_or_hover(ButtonStatus status, Fill at_rest, Fill hovered) { return is_hover(status) ? hovered : at_rest; }

}  // namespace

ButtonStyle hover_button_style(const HoverButton& b, ButtonStatus status) {
  return button(rest_or_hover(status, kNone, b.hover_fill), b.text, no_border(b.radius));
}

ButtonStyle surface_button_style(const SurfaceButton& b, ButtonStatus status) {
  // Without a border colour the width drops to zero but the radius stays, so both variants have
  // the same corners.
  const Border border = b.border ? line_border(*b.border, 1.0F, b.radius) : no_border(b.radius);
  return button(rest_or_hover(status, p::kWhite, b.hover_fill), b.text, border);
}

ButtonStyle toggle_button_style(std::optional<Color> text, bool active, float radius, ButtonStatus status) {
  // Active gives kSoftBlue in both cases; inactive goes from no fill to kHoverFill.
  const Fill rest = active ? Fill(p::kSoftBlue) : kNone;
  const Fill hover = active ? p::kSoftBlue : p::kHoverFill;
  // A caller that passes no text colour gets black.
  return button(rest_or_hover(status, rest, hover), text.value_or(p::kBlack), no_border(radius));
}

ButtonStyle outline_button_style(ButtonStatus status) {
  return button(rest_or_hover(status, p::kWhite, p::kSurfaceF7F7F7), p::kStrongText2,
                line_border(p::kBorderDDDDDD, 1.0F, 10));
}

ButtonStyle primary_button_style(ButtonStatus status) {
  return button(rest_or_hover(status, p::kViolet, p::kVioletHover), p::kWhite, no_border(10));
}

ButtonStyle link_button_style(ButtonStatus /*status*/) { return button(kNone, p::kLinkText, no_border(0)); }

// Sets a transparent background, where link_button_style leaves it unset.
ButtonStyle bare_button_style(ButtonStatus /*status*/) { return button(kTransparent, p::kBlack, no_border(0)); }

ButtonStyle tab_close_button_style(Color text, ButtonStatus status) {
  // Only while hovered: a pressed close button has already done its work and shows no fill.
  const Fill fill = status == ButtonStatus::Hovered ? Fill(p::kTabCloseHover) : kNone;
  return button(fill, text, no_border(4));
}

// Selection shows only in the fill; the text colour is the same either way.
ButtonStyle nav_item_style(bool selected, ButtonStatus status) {
  const Fill rest = selected ? Fill(p::kSurfaceF0F0F1) : kNone;
  const Fill hover = selected ? p::kSurfaceF0F0F1 : p::kHoverFill;
  return button(rest_or_hover(status, rest, hover), p::kBodyText, no_border(8));
}

// Selection changes the fill and the border colour together, and the width stays at 1 so the
// outline does not grow.
ButtonStyle chip_button_style(bool selected, ButtonStatus /*status*/) {
  return button(selected ? p::kSoftBlue : p::kSurfaceF0F0F0, p::kBlack,
                line_border(selected ? p::kAccentBlue : p::kBorderDDDDDD, 1.0F, 3));
}

// An unselected segment has a fill even at rest, and selection also switches the text to the
// accent colour.
ButtonStyle segment_button_style(bool selected, ButtonStatus status) {
  const Fill rest = selected ? p::kSoftBlue : p::kSurfaceF3F3F3;
  const Fill hover = selected ? p::kSoftBlue : p::kSurfaceECECEC;
  return button(rest_or_hover(status, rest, hover), selected ? p::kAccentBlue : p::kBodyText, no_border(10));
}

// The border is the same for both states, so the fill alone marks the selected card.
ButtonStyle option_card_button_style(bool selected, ButtonStatus /*status*/) {
  ButtonStyle style =
      button(selected ? p::kSoftBlue : p::kWhite, p::kBodyText, line_border(p::kBorderDDDDDD, 1.0F, 8));
  // The cards sit in a grid whose columns are fractional; snapping would make their borders uneven.
  style.snap = false;
  return style;
}

ButtonStyle violet_option_style(bool selected, ButtonStatus status) {
  const Fill rest = selected ? p::kVioletSelected : p::kWhite;
  const Fill hover = selected ? p::kVioletSelected : p::kSurfaceF2F2F4;
  return button(rest_or_hover(status, rest, hover), p::kStrongText, no_border(6));
}

// Unlike filled_toggle_style, the unselected state has no fill until it is hovered.
ButtonStyle accent_toggle_style(bool selected, ButtonStatus status) {
  const Fill rest = selected ? Fill(p::kToggleBlue) : kNone;
  const Fill hover = selected ? p::kToggleBlue : p::kHoverFill;
  return button(rest_or_hover(status, rest, hover), selected ? p::kWhite : p::kText666, no_border(6));
}

// The unselected state is filled at rest, and hovering swaps that fill for kHoverFill.
ButtonStyle filled_toggle_style(bool selected, ButtonStatus status) {
  const Fill rest = selected ? p::kToggleBlue : p::kSurfaceF0F0F0;
  const Fill hover = selected ? p::kToggleBlue : p::kHoverFill;
  return button(rest_or_hover(status, rest, hover), selected ? p::kWhite : p::kText333, no_border(6));
}

ButtonStyle dark_chip_style(bool on, ButtonStatus /*status*/) {
  return button(on ? p::kDark : p::kWhite, p::kBodyText, line_border(p::kBorder, 1.0F, 8));
}

ButtonStyle dark_toggle_button_style(Color text, bool on, ButtonStatus status) {
  const Fill rest = on ? p::kDark : p::kWhite;
  const Fill hover = on ? p::kDarkHover : p::kHoverFill;
  // The outline belongs to the off state only; when on, the fill stands without a line, with the
  // same radius of 8.
  return button(rest_or_hover(status, rest, hover), text, on ? no_border(8) : line_border(p::kBorder, 1.0F, 8));
}

ButtonStyle list_toggle_button_style(Color text, bool dark, bool on, ButtonStatus status) {
  // The dark look has no border and reacts to hovering only while on, because kDarkOff serves both
  // cases when off. The light look below has a border and does not depend on the on flag.
  if (dark) {
    const Fill rest = on ? p::kDark : p::kDarkOff;
    const Fill hover = on ? p::kDarkHover : p::kDarkOff;
    return button(rest_or_hover(status, rest, hover), text, no_border(10));
  }
  return button(rest_or_hover(status, p::kWhite, p::kHoverFill), text, line_border(p::kBorder, 1.0F, 10));
}

ButtonStyle guarded_hover_button_style(Color text, bool enabled, float radius, ButtonStatus status) {
  // A disabled button gets no fill in either case, so hovering over it shows nothing.
  return button(rest_or_hover(status, kNone, enabled ? Fill(p::kHoverFill) : kNone), text, no_border(radius));
}

// The outline stays as it is; only the fill answers to the pointer.
ButtonStyle outlined_hover_button_style(Color text, ButtonStatus status) {
  return button(rest_or_hover(status, kNone, p::kHoverFill), text, line_border(p::kBorderCCCCCC, 1.0F, 11));
}

// The fill is the colour on offer, so selection has to show in the border: accent at width 2
// instead of grey at width 1.
ButtonStyle swatch_button_style(Color color, bool selected, float radius, ButtonStatus /*status*/) {
  const Border border =
      selected ? line_border(p::kAccentBlue, 2.0F, radius) : line_border(p::kBorderDDDDDD, 1.0F, radius);
  return button(color, p::kBlack, border);
}

// Here an unselected swatch has no line at all, and the selected one gets a ring of width 2.
ButtonStyle swatch_ring_button_style(Color color, bool selected, ButtonStatus /*status*/) {
  return button(color, p::kBlack, selected ? line_border(p::kStrongText, 2.0F, 5) : no_border(5));
}

// An unselected item stays without a fill even while hovered, since the status is not used.
ButtonStyle list_item_button_style(bool selected, ButtonStatus /*status*/) {
  return button(selected ? Fill(p::kSoftBlue2) : kNone, p::kStrongText, no_border(6));
}

// The caller's colour appears only on hover, at an opacity of 0.08. The radius of 9999 is far
// beyond half of a usual button height, which asks for fully round ends.
ButtonStyle tinted_pill_button_style(float red, float green, float blue, ButtonStatus status) {
  return button(rest_or_hover(status, kNone, Color{red, green, blue, 0.08F}), p::kBlack, no_border(9999));
}

ButtonStyle success_pill_button_style(ButtonStatus status) {
  return button(rest_or_hover(status, kNone, p::kSuccessHover), p::kBlack, no_border(9999));
}

// The hover fill is a partly transparent white, so it lightens whatever lies beneath instead of
// covering it.
ButtonStyle on_dark_button_style(ButtonStatus status) {
  return button(rest_or_hover(status, kTransparent, rgba(0xFFFFFF, 18)), p::kWhite, no_border(6));
}

ButtonStyle soft_slate_button_style(ButtonStatus /*status*/) {
  return button(p::kSlateF1F5F9, p::kBlack, no_border(10));
}

ButtonStyle danger_text_button_style(ButtonStatus /*status*/) { return button(kNone, p::kDangerText, no_border(6)); }

ButtonStyle muted_text_button_style(ButtonStatus /*status*/) { return button(kNone, p::kMutedSlate, no_border(6)); }

ButtonStyle tool_option_button_style(bool active, ButtonStatus status) {
  // Active is tested first, so an active button keeps its fill whatever the status.
  const Fill fill = active ? Fill(p::kSoftBlue) : rest_or_hover(status, kNone, p::kHoverFill);
  return button(fill, active ? p::kAccentBlue : p::kBodyText, no_border(6));
}

ButtonStyle control_button_style(bool active, float radius, ButtonStatus status, bool hover_while_pressed) {
  // Decides whether a press counts as hovering. An inactive button that is pressed gets kHoverFill
  // when hover_while_pressed is true and no fill when it is false; an active one is kSoftBlue in
  // both cases.
  const bool hovered = hover_while_pressed ? is_hover(status) : status == ButtonStatus::Hovered;
  const Fill fill = active ? Fill(p::kSoftBlue) : hovered ? Fill(p::kHoverFill) : kNone;
  return button(fill, active ? p::kAccentBlue : p::kBodyText, no_border(radius));
}

ButtonStyle dropdown_button_style(bool active, ButtonStatus /*status*/) {
  return button(active ? p::kSoftBlue : p::kWhite, p::kBodyText, line_border(p::kBorderDDDDDD, 1.0F, 8));
}

ButtonStyle menu_text_button_style(ButtonStatus status) {
  return button(rest_or_hover(status, kNone, p::kHoverFill), p::kBodyText, no_border(6));
}

ButtonStyle glyph_button_style(ButtonStatus status) {
  return button(rest_or_hover(status, kNone, p::kHoverFill), p::kText333, no_border(4));
}

ButtonStyle side_panel_accent_button_style(ButtonStatus /*status*/) {
  return button(p::kSidePanelAccentButton, p::kBlack, no_border(14));
}

// Hovering changes the opacity of the given colour and not its hue, so any caller's colour works
// without a second one for hover.
ButtonStyle side_panel_colour_button_style(Color color, Color text, ButtonStatus status) {
  return button(hover_dimmed(color, status), text, no_border(12));
}

// Yields the same look as glyph_button_style, but a change to one does not reach the other.
ButtonStyle flat_icon_button_style(ButtonStatus status) {
  return button(rest_or_hover(status, kNone, p::kHoverFill), p::kText333, no_border(4));
}

ButtonStyle round_colour_button_style(Color color, float size, ButtonStatus status) {
  // Half the size turns a square button into a circle: a size of 32 gives a radius of 16.
  return button(hover_dimmed(color, status), p::kBlack, no_border(size / 2.0F));
}

// The hover colour comes before the normal one. All three colours share a type, so swapped
// arguments still compile.
ButtonStyle pill_button_style(Color hover, Color normal, Color text, ButtonStatus status) {
  return button(is_hover(status) ? hover : normal, text, no_border(999));
}

}  // namespace kavelo::app::theme
