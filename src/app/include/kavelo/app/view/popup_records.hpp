#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The records of the property popups that the element kinds' rules give: a popup's frame and a drawing
// tool's popup. Apart from the popup rules so that the kinds' rules can hold them.
namespace kavelo::app {

// Padding inside a popup's card and spacing between its rows, in logical pixels.
struct PopupFrame {
  std::int32_t padding = 10;
  std::int32_t spacing = 8;
  friend bool operator==(const PopupFrame&, const PopupFrame&) = default;
};

struct SliderRange {
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  friend bool operator==(const SliderRange&, const SliderRange&) = default;
};
inline constexpr SliderRange kStrokeWidthRange{1, 20};
inline constexpr SliderRange kOpacityRange{0, 100};

// What the popup of a drawing tool offers.
struct DrawingPopupRule {
  std::optional<SliderRange> thickness;  // none: the brush keeps its own width
  bool opacity = false;                  // the opacity slider over kOpacityRange
  std::span<const std::string_view> palette;
};

}  // namespace kavelo::app
