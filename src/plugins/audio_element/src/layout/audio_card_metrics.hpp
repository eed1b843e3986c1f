#pragma once

// The proportions of an audio card, shared by the card layout (which places the click areas and texts)
// and the card's shader (which draws the button and the bar): both must agree, so both read them here.
// Every length is a fraction of the card's width.

#include <array>

namespace quillmere::plugins::audio_element {

inline constexpr float PAD = 0.06f;        // inner margin on every side
inline constexpr float R_RATIO = 0.058f;   // radius of the play button
inline constexpr float BAR_HALF = 0.014f;  // half the progress bar's thickness
inline constexpr float GAP_BAR = 0.05f;    // between the content (button and texts) and the bar

// Only the drawing uses these.
inline constexpr float CARD_CORNER = 0.05f;       // the card's corner radius
inline constexpr float HAIRLINE = 0.005f;         // the border band's width, at least HAIRLINE_MIN world units
inline constexpr float HAIRLINE_MIN = 0.75f;
inline constexpr float THUMB_RATIO = 1.35f;       // thumb radius over BAR_HALF · width
inline constexpr float THUMB_RING = 0.42f;        // ring half width over the thumb radius
inline constexpr float FILL_MIN_LENGTH = 0.5f;    // world units of fill before any is drawn

inline constexpr std::array<float, 4> ACCENT{0.42f, 0.36f, 0.91f, 1.0f};  // button, fill, thumb ring
inline constexpr std::array<float, 4> CARD_BG{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr std::array<float, 4> HAIRLINE_COLOR{0.0f, 0.0f, 0.0f, 0.08f};
inline constexpr std::array<float, 4> TRACK_COLOR{0.86f, 0.87f, 0.92f, 1.0f};
inline constexpr std::array<float, 4> ICON_COLOR{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace quillmere::plugins::audio_element
