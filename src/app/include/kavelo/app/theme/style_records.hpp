#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "quillmere/utils/color.hpp"

// The records the painted widgets draw from. A style function fills every field of one of these for the
// widget's current status; the widget keeps no look of its own. Sizes are logical pixels.
namespace kavelo::app::theme {

using Color = quillmere::utils::Color;

// An opaque colour from 0xRRGGBB; each channel is its byte divided by 255.
constexpr Color rgb(std::uint32_t hex) {
  return Color{static_cast<float>((hex >> 16) & 0xFF) / 255.0F, static_cast<float>((hex >> 8) & 0xFF) / 255.0F,
               static_cast<float>(hex & 0xFF) / 255.0F, 1.0F};
}

// A translucent colour: 0xRRGGBB at an opacity in per cent.
constexpr Color rgba(std::uint32_t hex, float opacity_percent) {
  Color color = rgb(hex);
  color.a = opacity_percent / 100.0F;
  return color;
}

inline constexpr Color kTransparent{0.0F, 0.0F, 0.0F, 0.0F};

struct GradientStop {
  float offset = 0.0F;
  Color color;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A linear gradient whose angle is read as CSS reads it: 0 points up, angles turn clockwise.
struct LinearGradient {
  float angle_radians = 0.0F;
  std::array<GradientStop, 3> stops{};
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

using Background = std::variant<Color, LinearGradient>;

// Corner radii in the order top-left, top-right, bottom-right, bottom-left. A radius larger than half the
// shorter side (9999 for pills) is drawn as half of it: fully rounded ends at any height.
struct CornerRadii {
  float top_left = 0.0F;
  float top_right = 0.0F;
  float bottom_right = 0.0F;
  float bottom_left = 0.0F;

  constexpr CornerRadii() = default;
  constexpr CornerRadii(float all) : top_left(all), top_right(all), bottom_right(all), bottom_left(all) {}  // NOLINT
  constexpr CornerRadii(float tl, float tr, float br, float bl)
      : top_left(tl), top_right(tr), bottom_right(br), bottom_left(bl) {}
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

struct Border {
  Color color = kTransparent;
  float width = 0.0F;
  CornerRadii radius;
  friend bool operator==(const Border&, const Border&) = default;
};

struct Shadow {
  Color color = kTransparent;
  float offset_x = 0.0F;
  float offset_y = 0.0F;
  float blur_radius = 0.0F;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// Hover means hovered or pressed; at rest means active or disabled.
enum class ButtonStatus : std::uint8_t { Active, Hovered, Pressed, Disabled };

constexpr bool is_hover(ButtonStatus status) {
  return status == ButtonStatus::Hovered || status == ButtonStatus::Pressed;
}

struct ButtonStyle {
  std::optional<Background> background;
  Color text_color{0.0F, 0.0F, 0.0F, 1.0F};
  Border border;
  Shadow shadow;
  bool snap = true;  // snap the painted rectangle to whole device pixels
  friend bool operator==(const ButtonStyle&, const ButtonStyle&) = default;
};

struct ContainerStyle {
  std::optional<Color> text_color;  // absent: inherit
  std::optional<Background> background;
  Border border;
  Shadow shadow;
  bool snap = true;
  friend bool operator==(const ContainerStyle&, const ContainerStyle&) = default;
};

// For texts and icons: absent keeps the default colour; present tints the text or the icon's pixels.
struct TextStyle {
  std::optional<Color> color;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};
using IconStyle = TextStyle;

struct TextInputStyle {
  Background background = kTransparent;
  Border border;
  Color icon_color;
  Color placeholder_color;
  Color value_color;
  Color selection_color;
  friend bool operator==(const TextInputStyle&, const TextInputStyle&) = default;
};

struct PickListStyle {
  Background background = kTransparent;
  Color text_color;
  Color placeholder_color;
  Color handle_color;
  Border border;
  friend bool operator==(const PickListStyle&, const PickListStyle&) = default;
};

struct PickListMenuStyle {
  Background background = kTransparent;
  Border border;
  Color text_color;
  Color selected_text_color;
  Background selected_background = kTransparent;
  Shadow shadow;
  friend bool operator==(const PickListMenuStyle&, const PickListMenuStyle&) = default;
};

}  // namespace kavelo::app::theme
