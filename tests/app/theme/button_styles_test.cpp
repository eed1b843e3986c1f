/*
 * Checks the button and container styles against literal colours, borders, radii and shadows.
 * Button styles are functions of a status, some also of a parameter record, a colour or a flag, so
 * the tests call them for chosen statuses and compare fields of the returned record. Tables cover
 * the families of similar buttons, and single expectations cover the selected and special
 * variants. The palette test at the end fixes how hex and percent values become colour components,
 * which the other expectations here build on.
 */
#include "kavelo/app/theme/button_styles.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavelo/app/theme/container_styles.hpp"

namespace kavelo::app::theme {
namespace {

// Lets a test walk through the four statuses, so a rule meant to hold in all of them is not
// checked at rest alone.
constexpr ButtonStatus kAllStatuses[] = {ButtonStatus::Active, ButtonStatus::Hovered, ButtonStatus::Pressed,
                                         ButtonStatus::Disabled};

// Returns an optional like the style's own background field, so an expected fill and std::nullopt
// can stand in the same comparison.
std::optional<Background> fill(std::uint32_t hex) { return Background{rgb(hex)}; }

// Differs from the hover buttons below, which keep their fill while pressed: here the fill
// disappears as soon as the button goes down.
TEST(TabCloseButtonStyle, FillsOnlyWhileHoveredNotWhilePressed) {
  const Color text = rgb(0x1F4FD6);
  EXPECT_EQ(tab_close_button_style(text, ButtonStatus::Hovered).background, fill(0xD8E2F5));
  EXPECT_EQ(tab_close_button_style(text, ButtonStatus::Pressed).background, std::nullopt);
  EXPECT_EQ(tab_close_button_style(text, ButtonStatus::Active).background, std::nullopt);
  EXPECT_EQ(tab_close_button_style(text, ButtonStatus::Hovered).border.radius, CornerRadii(4));
}

// Disabled buttons look as at rest: for every style and parameter set the disabled record equals the
// active one.
TEST(ButtonStyles, DisabledLooksAsAtRest) {
  const Color c = rgb(0x123456);
  // Styles that take just a status go in directly, and the others are wrapped with fixed
  // arguments, so one loop can treat them alike. A new style belongs in this table if its disabled
  // look should match its look at rest.
  const std::vector<std::pair<std::string, std::function<ButtonStyle(ButtonStatus)>>> styles = {
      {"hover plain icon", [](ButtonStatus s) { return hover_button_style(kPlainIconButton, s); }},
      {"hover grey", [](ButtonStatus s) { return hover_button_style(kGreyHoverButton, s); }},
      {"surface bordered", [](ButtonStatus s) { return surface_button_style(kBorderedSurfaceButton, s); }},
      {"toggle off", [](ButtonStatus s) { return toggle_button_style(std::nullopt, false, 6, s); }},
      {"outline", outline_button_style},
      {"primary", primary_button_style},
      {"nav unselected", [](ButtonStatus s) { return nav_item_style(false, s); }},
      {"segment", [](ButtonStatus s) { return segment_button_style(false, s); }},
      {"violet", [](ButtonStatus s) { return violet_option_style(false, s); }},
      {"accent", [](ButtonStatus s) { return accent_toggle_style(false, s); }},
      {"dark toggle", [c](ButtonStatus s) { return dark_toggle_button_style(c, true, s); }},
      {"list toggle dark", [c](ButtonStatus s) { return list_toggle_button_style(c, true, true, s); }},
      {"guarded", [c](ButtonStatus s) { return guarded_hover_button_style(c, true, 8, s); }},
      {"tinted pill", [](ButtonStatus s) { return tinted_pill_button_style(0.2F, 0.4F, 0.6F, s); }},
      {"on dark", on_dark_button_style},
      {"tool option", [](ButtonStatus s) { return tool_option_button_style(false, s); }},
      {"control", [](ButtonStatus s) { return control_button_style(false, 8, s); }},
      {"tab close", [c](ButtonStatus s) { return tab_close_button_style(c, s); }},
  };
  for (const auto& [name, style] : styles) {
    EXPECT_EQ(style(ButtonStatus::Disabled), style(ButtonStatus::Active)) << name;
    // Without this check a style that ignored its status would pass the line above trivially.
    EXPECT_NE(style(ButtonStatus::Hovered), style(ButtonStatus::Active)) << name;
  }
}

TEST(HoverButtonStyle, InstancesFillWhileHoveredOrPressed) {
  struct Row {
    const char* name;
    HoverButton button;
    std::uint32_t text;
    std::uint32_t hover;
    float radius;
  };
  // The text colour and the radius are expected in all four statuses, while the hover colour
  // applies to two of them.
  const Row rows[] = {
      {"plain icon", kPlainIconButton, 0x000000, 0xF2F2F2, 6}, {"plain", kPlainButton, 0x000000, 0xF2F2F2, 8},
      {"quiet", kQuietButton, 0x444444, 0xF2F2F2, 6},          {"quiet rounder", kQuietRounderButton, 0x444444, 0xF2F2F2, 8},
      {"list row", kListRowButton, 0x444444, 0xF2F2F2, 0},     {"strong small", kStrongSmallButton, 0x222222, 0xF2F2F2, 4},
      {"strong", kStrongButton, 0x222222, 0xF2F2F2, 6},        {"grey hover", kGreyHoverButton, 0x444444, 0xECECEC, 8},
      {"blue hover", kBlueHoverButton, 0x444444, 0xE7F0FF, 6},
  };
  for (const Row& row : rows) {
    for (ButtonStatus status : kAllStatuses) {
      const ButtonStyle style = hover_button_style(row.button, status);
      // At rest the background is absent, not a transparent fill; the two are different values and
      // do not compare equal.
      EXPECT_EQ(style.background, is_hover(status) ? fill(row.hover) : std::nullopt) << row.name;
      EXPECT_EQ(style.text_color, rgb(row.text)) << row.name;
      // The border has no width and no colour but still carries the radius, which shapes the hover
      // fill.
      EXPECT_EQ(style.border, (Border{kTransparent, 0, CornerRadii(row.radius)})) << row.name;
      EXPECT_EQ(style.shadow, Shadow{}) << row.name;
    }
  }
}

TEST(SurfaceButtonStyle, InstancesAreWhiteAtRestWithTheirBorder) {
  struct Row {
    SurfaceButton button;
    std::uint32_t hover;
    float border_width;
    float radius;
  };
  // The first row has no border; the other three have a width of 1 and differ in hover colour or
  // radius.
  const Row rows[] = {{kSurfaceButton, 0xF2F2F2, 0, 6},
                      {kBorderedSurfaceButton, 0xF2F2F2, 1, 10},
                      {kLargeCardSurfaceButton, 0xF7F7F8, 1, 12},
                      {kCardSurfaceButton, 0xF7F7F8, 1, 10}};
  for (const Row& row : rows) {
    const ButtonStyle rest = surface_button_style(row.button, ButtonStatus::Active);
    // Pressed stands in for the hover look here, so this also shows that pressing keeps the hover
    // fill.
    const ButtonStyle hover = surface_button_style(row.button, ButtonStatus::Pressed);
    EXPECT_EQ(rest.background, fill(0xFFFFFF));
    EXPECT_EQ(hover.background, fill(row.hover));
    EXPECT_EQ(rest.text_color, rgb(0x444444));
    EXPECT_EQ(rest.border.width, row.border_width);
    // The border colour follows the width: width 0 expects transparent, width 1 expects the grey
    // line.
    EXPECT_EQ(rest.border.color, row.border_width > 0 ? rgb(0xE2E2E2) : kTransparent);
    EXPECT_EQ(rest.border.radius, CornerRadii(row.radius));
  }
}

TEST(ButtonStyles, OnlyTheOptionCardTurnsSnappingOff) {
  // Tried both unselected at rest and selected under the pointer, so neither the flag nor the
  // status turns snapping back on.
  EXPECT_FALSE(option_card_button_style(false, ButtonStatus::Active).snap);
  EXPECT_FALSE(option_card_button_style(true, ButtonStatus::Hovered).snap);
  // The counterexamples run through all statuses, with the flags set where the style has one.
  for (ButtonStatus s : kAllStatuses) {
    EXPECT_TRUE(outline_button_style(s).snap);
    EXPECT_TRUE(chip_button_style(true, s).snap);
    EXPECT_TRUE(swatch_button_style(rgb(0xFF0000), true, 4, s).snap);
    EXPECT_TRUE(hover_button_style(kPlainButton, s).snap);
  }
}

TEST(ButtonStyles, SelectedVariantsFollowTheirTables) {
  EXPECT_EQ(chip_button_style(true, ButtonStatus::Active).border, (Border{rgb(0x1F4FD6), 1, CornerRadii(3)}));
  EXPECT_EQ(chip_button_style(false, ButtonStatus::Hovered).background, fill(0xF0F0F0));
  // A selected segment keeps its accent text while hovered, whereas an unselected one shows the
  // grey hover fill on the next line.
  EXPECT_EQ(segment_button_style(true, ButtonStatus::Hovered).text_color, rgb(0x1F4FD6));
  EXPECT_EQ(segment_button_style(false, ButtonStatus::Hovered).background, fill(0xECECEC));
  EXPECT_EQ(accent_toggle_style(true, ButtonStatus::Active).text_color, rgb(0xFFFFFF));
  EXPECT_EQ(accent_toggle_style(false, ButtonStatus::Active).background, std::nullopt);
  // The flag decides the border: set, it has width 0; cleared, it has width 1.
  EXPECT_EQ(dark_toggle_button_style(rgb(0xFFFFFF), true, ButtonStatus::Active).border.width, 0);
  EXPECT_EQ(dark_toggle_button_style(rgb(0x444444), false, ButtonStatus::Active).border.width, 1);
  EXPECT_EQ(list_toggle_button_style(rgb(0x444444), true, false, ButtonStatus::Hovered).background, fill(0xB5B5B5));
  EXPECT_EQ(list_toggle_button_style(rgb(0x444444), false, true, ButtonStatus::Active).border.width, 1);
  // With the flag cleared, hovering adds no fill. The same style with the flag set does change on
  // hover, as the table in DisabledLooksAsAtRest requires.
  EXPECT_EQ(guarded_hover_button_style(rgb(0x444444), false, 6, ButtonStatus::Hovered).background, std::nullopt);
  // The radius passed in, 11, reappears in the border, and selection adds the 2 wide accent line.
  EXPECT_EQ(swatch_button_style(rgb(0xFF0000), true, 11, ButtonStatus::Active).border,
            (Border{rgb(0x1F4FD6), 2, CornerRadii(11)}));
  EXPECT_EQ(swatch_ring_button_style(rgb(0xFF0000), false, ButtonStatus::Active).border.width, 0);
  EXPECT_EQ(tool_option_button_style(true, ButtonStatus::Active).background, fill(0xE7F0FF));
  EXPECT_EQ(tool_option_button_style(false, ButtonStatus::Pressed).background, fill(0xF2F2F2));
  // This style returns a transparent fill instead of no fill, so comparing with std::nullopt would
  // fail.
  EXPECT_EQ(bare_button_style(ButtonStatus::Hovered).background, std::optional<Background>(kTransparent));
  // The second argument of rgba is a percentage, so 18 means an alpha of 0.18.
  EXPECT_EQ(on_dark_button_style(ButtonStatus::Hovered).background,
            std::optional<Background>(rgba(0xFFFFFF, 18)));
}

TEST(ButtonStyles, PillsUseTheLargeRadius) {
  const ButtonStyle tinted = tinted_pill_button_style(0.1F, 0.2F, 0.3F, ButtonStatus::Hovered);
  EXPECT_EQ(tinted.border.radius, CornerRadii(9999));
  // The tint's three components pass through unchanged, and hovering sets the alpha to 0.08.
  EXPECT_EQ(tinted.background, std::optional<Background>(Color{0.1F, 0.2F, 0.3F, 0.08F}));
  EXPECT_EQ(success_pill_button_style(ButtonStatus::Hovered).background,
            std::optional<Background>(rgba(0x064E3B, 8)));
  EXPECT_EQ(dark_pill_style().border.radius, CornerRadii(9999));
}

TEST(ContainerStyles, CardsCarryTheirShadows) {
  // rgba(0, 25) is black at a quarter opacity. The dialog card relies on this shadow alone and has
  // no border, while the menu card below has both a thin line and a fainter shadow.
  EXPECT_EQ(dialog_card_style().shadow, (Shadow{rgba(0, 25), 0, 8, 40}));
  EXPECT_EQ(dialog_card_style().border.width, 0);
  EXPECT_EQ(menu_card_style().border, (Border{rgb(0xE6E6E6), 1, CornerRadii(12)}));
  EXPECT_EQ(menu_card_style().shadow, (Shadow{rgba(0, 13), 0, 2, 14}));
  EXPECT_EQ(floating_panel_style().shadow, (Shadow{rgba(0, 18), 0, 2, 12}));
  EXPECT_EQ(success_card_style().background, std::optional<Background>(rgb(0xECFDF5)));
  EXPECT_EQ(tooltip_style().text_color, rgb(0xFFFFFF));
  EXPECT_EQ(tooltip_style().background, std::optional<Background>(rgba(0x1F1F24, 96)));
  // One value sets all corners alike, while four values set them separately; here two corners are
  // 8 and two stay square.
  EXPECT_EQ(left_rounded_fill_style(rgb(0xABCDEF)).border.radius, CornerRadii(8, 0, 0, 8));
  // The argument is a number and not a bool: 1 gives the fill and 2 gives none, so passing any
  // non-zero value for "on" would be wrong.
  EXPECT_EQ(flag_fill_style(1).background, std::optional<Background>(rgb(0xF2F2F2)));
  EXPECT_EQ(flag_fill_style(2).background, std::nullopt);
  EXPECT_EQ(selectable_swatch_style(rgb(0x112233), true).border, (Border{rgb(0x1F4FD6), 2, CornerRadii(10)}));
  // The colour passed in must not end up as the fill.
  EXPECT_EQ(outline_box_style(rgb(0x112233)).background, std::nullopt);
}

TEST(ContainerStyles, SignInBackdropIsAThreeStopGradient) {
  // Binding a const reference to a member of a returned temporary keeps the whole temporary alive
  // until the end of the test, so the pointer taken into it below stays valid.
  const auto& background = sign_in_backdrop_style().background;
  // This and the null check below use ASSERT because the lines after them dereference the result.
  ASSERT_TRUE(background.has_value());
  const auto* gradient = std::get_if<LinearGradient>(&*background);
  ASSERT_NE(gradient, nullptr);
  // The angle is in radians; 2.35 is a little under 135 degrees.
  EXPECT_FLOAT_EQ(gradient->angle_radians, 2.35F);
  EXPECT_EQ(gradient->stops[1], (GradientStop{0.5F, rgb(0xF3F1F7)}));
  EXPECT_EQ(gradient->stops[2].color, rgb(0xDFEAF6));
}

TEST(Palette, HexBytesAreDividedBy255) {
  // 0x1F is 31 and 0xD6 is 214, the first and last bytes of the colour. The float comparison
  // tolerates the rounding of the division.
  EXPECT_FLOAT_EQ(rgb(0x1F4FD6).r, 31.0F / 255.0F);
  EXPECT_FLOAT_EQ(rgb(0x1F4FD6).b, 214.0F / 255.0F);
  // Alpha is scaled differently from the colour bytes: it is a percentage, so 45 gives 0.45 and
  // not 45/255.
  EXPECT_FLOAT_EQ(rgba(0x000000, 45).a, 0.45F);
}

}  // namespace
}  // namespace kavelo::app::theme
