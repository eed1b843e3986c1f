/*
 * Checks a second group of theme styles, mostly ones whose colours come from the caller or that
 * look the same in every status. Buttons are built for each status and compared field by field;
 * containers are built once, or once per flag value. Distinct or translucent input colours are
 * used so that a swapped argument or a changed alpha shows up.
 */
#include <gtest/gtest.h>

#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"

namespace kavelo::app::theme {
namespace {

constexpr ButtonStatus kEveryStatus[] = {ButtonStatus::Active, ButtonStatus::Hovered, ButtonStatus::Pressed,
                                         ButtonStatus::Disabled};

// Wraps a ready Color, alpha included, where a hex helper would fix the alpha itself.
std::optional<Background> colour_fill(Color color) { return Background{color}; }

TEST(FixedStyles, ColourButtonsDimOnlyWhileHoveredOrPressed) {
  const Color half_red{1.0F, 0.0F, 0.0F, 0.5F};
  // Hovering replaces the alpha with 0.85 and does not scale it: multiplying would give 0.5 * 0.85
  // = 0.425. A translucent colour therefore becomes more opaque under the pointer.
  const Color dimmed{1.0F, 0.0F, 0.0F, 0.85F};
  const Color text = rgb(0x123456);
  for (ButtonStatus status : kEveryStatus) {
    const Color expected = is_hover(status) ? dimmed : half_red;
    const ButtonStyle side = side_panel_colour_button_style(half_red, text, status);
    EXPECT_EQ(side.background, colour_fill(expected)) << static_cast<int>(status);
    EXPECT_EQ(side.text_color, text);
    EXPECT_EQ(side.border.radius, CornerRadii(12));
    const ButtonStyle round = round_colour_button_style(half_red, 30, status);
    EXPECT_EQ(round.background, colour_fill(expected)) << static_cast<int>(status);
    // The round button takes no text colour and expects black, unlike the side panel button, which
    // passes its argument through.
    EXPECT_EQ(round.text_color, rgb(0x000000));
  }
}

TEST(FixedStyles, RoundColourButtonRadiusIsHalfItsSize) {
  // The size 30 gives radius 15, which makes a square button a circle; size 0 gives radius 0 and
  // no negative or minimum value.
  EXPECT_EQ(round_colour_button_style(rgb(0xFF0000), 30, ButtonStatus::Active).border.radius, CornerRadii(15));
  EXPECT_EQ(round_colour_button_style(rgb(0xFF0000), 0, ButtonStatus::Active).border.radius, CornerRadii(0));
}

TEST(FixedStyles, FlatIconButtonShowsTheSurfaceAtRest) {
  // The statuses are written out one by one, so the pairs Active/Disabled and Hovered/Pressed are
  // stated here independently of is_hover.
  const struct {
    ButtonStatus status;
    std::optional<Background> background;
  } rows[] = {{ButtonStatus::Active, std::nullopt},
              {ButtonStatus::Disabled, std::nullopt},
              {ButtonStatus::Hovered, colour_fill(rgb(0xF2F2F2))},
              {ButtonStatus::Pressed, colour_fill(rgb(0xF2F2F2))}};
  for (const auto& row : rows) {
    const ButtonStyle style = flat_icon_button_style(row.status);
    EXPECT_EQ(style.background, row.background) << static_cast<int>(row.status);
    EXPECT_EQ(style.text_color, rgb(0x333333));
    EXPECT_EQ(style.border, (Border{kTransparent, 0, CornerRadii(4)}));
  }
}

TEST(FixedStyles, PillSwapsToItsHoverColour) {
  // Hover comes before normal in the argument list and all three parameters are colours, so the
  // compiler would not notice a swap; three different values make the test notice it.
  const Color hover = rgb(0x111111);
  const Color normal = rgb(0x222222);
  const Color text = rgb(0x333333);
  for (ButtonStatus status : kEveryStatus) {
    const ButtonStyle style = pill_button_style(hover, normal, text, status);
    EXPECT_EQ(style.background, colour_fill(is_hover(status) ? hover : normal));
    EXPECT_EQ(style.text_color, text);
    EXPECT_EQ(style.border.radius, CornerRadii(999));
  }
}

TEST(FixedStyles, SidePanelRecords) {
  EXPECT_EQ(side_panel_item_style(true).background, colour_fill(rgb(0x7C3AED)));
  EXPECT_EQ(side_panel_item_style(false).background, colour_fill(rgb(0xE2E8F0)));
  EXPECT_EQ(side_panel_item_style(false).border.radius, CornerRadii(14));
  // The item sets no text colour of its own, even when selected, so the field stays empty and does
  // not default to black.
  EXPECT_EQ(side_panel_item_style(true).text_color, std::nullopt);
  // The accent button looks the same in all four statuses; a hover effect added to it would fail
  // here.
  for (ButtonStatus status : kEveryStatus) {
    const ButtonStyle accent = side_panel_accent_button_style(status);
    EXPECT_EQ(accent.background, colour_fill(rgb(0xEDE9FE)));
    EXPECT_EQ(accent.text_color, rgb(0x000000));
    EXPECT_EQ(accent.border.radius, CornerRadii(14));
  }
  const ContainerStyle backdrop = side_panel_backdrop_style();
  // The backdrop is black at alpha 0.2, so what lies behind it stays visible.
  EXPECT_EQ(backdrop.background, colour_fill(Color{0, 0, 0, 0.2F}));
  EXPECT_EQ(backdrop.border.radius, CornerRadii(0));
  EXPECT_EQ(backdrop.text_color, std::nullopt);
  // The alpha of 0.7 must arrive unchanged, and the container adds neither a border nor a text
  // colour to the given fill.
  const Color teal{0.0F, 0.5F, 0.5F, 0.7F};
  EXPECT_EQ(colour_container_style(teal).background, colour_fill(teal));
  EXPECT_EQ(colour_container_style(teal).border, Border{});
  EXPECT_EQ(colour_container_style(teal).text_color, std::nullopt);
}

}  // namespace
}  // namespace kavelo::app::theme
