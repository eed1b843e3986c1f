#pragma once

// The gaps and paddings of the screens, in pixels, smallest first: the spacing between the items of a row or
// column and the margins around them. A screen names its spacing from this scale and never spells a number.
// The even steps grow by 2 up to 20, then by 4; a "Plus" step, one pixel above an even step, is the optical
// correction some rows need (a text beside an icon, a border that takes a pixel). No spacing is written 0.
namespace kavelo::app::theme::spacing {

inline constexpr int kHairline = 1;
inline constexpr int k2xs = 2;
inline constexpr int k2xsPlus = 3;
inline constexpr int kXs = 4;
inline constexpr int kXsPlus = 5;
inline constexpr int kSm = 6;
inline constexpr int kSmPlus = 7;
inline constexpr int kMd = 8;
inline constexpr int kMdPlus = 9;
inline constexpr int kLg = 10;
inline constexpr int kLgPlus = 11;
inline constexpr int kXl = 12;
inline constexpr int k2xl = 14;
inline constexpr int k3xl = 16;
inline constexpr int k4xl = 18;
inline constexpr int k5xl = 20;
inline constexpr int k6xl = 24;
inline constexpr int k7xl = 28;

}  // namespace kavelo::app::theme::spacing
