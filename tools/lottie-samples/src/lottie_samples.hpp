#pragma once

// The built-in animations of the palette's animation flyout, as Lottie document texts. Every shape and
// motion is drawn here from our own coordinates; each document is 400 × 400 at 30 frames a second, 90 frames
// long, and together they use every feature the animation renderer draws.

#include <span>
#include <string>
#include <string_view>

namespace kavelo::lottie_samples {

// A flask whose even-odd outline masks its liquid by a track matte; three eased bubbles rise and fade.
std::string chemistry();
// Four rounded bars grow in turn; a dashed trend line with an arrow head fades in over them.
std::string management();
// A paper plane parented to a mover on an eased route, a dashed round-capped trail, two clouds.
std::string paper_plane();
// A cat's head with polygon ears; its face (squinting eyes by path keyframes, laughing mouth, square-capped
// whiskers) is a precomposition shifted in time by "st".
std::string laughing_cat();
// Round-capped signal arcs blinking by hold keyframes, cut by an inverted matte under a red slash.
std::string no_internet();

struct Sample {
  std::string_view file_name;  // the name under "lottie/" in the asset base
  std::string (*text)();
};

// The five documents in the flyout's order.
std::span<const Sample> builtin_samples();

}  // namespace kavelo::lottie_samples
