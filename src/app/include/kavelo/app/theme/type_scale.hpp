#pragma once

// The text sizes of the screens, in pixels, smallest first. A screen names its size from this scale and never
// spells a number: a size that is not here is a new step of the scale, added here.
namespace kavelo::app::theme::type_scale {

inline constexpr int kTiny = 10;        // the smallest marks
inline constexpr int kCaption = 11;     // headers in capitals, small buttons, slider captions
inline constexpr int kSmall = 12;       // secondary lines: dates, owners, hints, tooltips
inline constexpr int kBody = 13;        // most texts
inline constexpr int kBodyLarge = 14;   // form inputs and buttons, dialog texts, list titles
inline constexpr int kLead = 15;        // taglines, card titles, dialog inputs
inline constexpr int kSubheading = 16;  // the starter line of a vote, timer digits
inline constexpr int kHeading = 18;     // headings of the voting cards
inline constexpr int kTitle = 20;       // dialog titles
inline constexpr int kDisplay = 22;     // page titles
inline constexpr int kHero = 24;        // the largest figures

}  // namespace kavelo::app::theme::type_scale
