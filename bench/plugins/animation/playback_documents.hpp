#pragma once

// The five documents the playback benchmarks name, generated: 400 × 400, 30 fps, 90 frames, four groups of
// rectangles and ellipses moving, turning and filled, different in each.

#include <string>

#include <fmt/format.h>

namespace quillmere::bench {

// A 400 × 400, 30 fps, 90-frame document: a few groups of rectangles and ellipses, moving and filled.
inline std::string playback_document(int variant) {
  std::string shapes;
  for (int g = 0; g < 4; ++g) {
    if (g > 0) shapes += ",";
    shapes += fmt::format(
        R"({{"ty": "gr", "it": [{{"ty": "{}", "p": {{"a": 1, "k": [{{"t": 0, "s": [{}, 100]}}, {{"t": 90, "s": [{}, 300]}}]}},)"
        R"( "s": {{"k": [{}, 60]}}}}, {{"ty": "fl", "c": {{"k": [0.{}, 0.3, 0.6, 1]}}, "o": {{"k": 100}}}},)"
        R"( {{"ty": "tr", "r": {{"a": 1, "k": [{{"t": 0, "s": [0]}}, {{"t": 90, "s": [{}]}}]}}}}]}})",
        (g + variant) % 2 == 0 ? "rc" : "el", 60 + 70 * g, 340 - 70 * g, 40 + 10 * variant, g + 2, 90 * (g + 1));
  }
  return R"({"v": "5.7.0", "fr": 30, "ip": 0, "op": 90, "w": 400, "h": 400, "layers": [)"
         R"({"ty": 4, "ind": 1, "ip": 0, "op": 90, "ks": {}, "shapes": [)" +
         shapes + "]}]}";
}

}  // namespace quillmere::bench
