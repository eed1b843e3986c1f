/*
 * Builds the JSON text from the inside out: small helpers return fragments for values, keyframes
 * and paths, which are nested into shapes, groups, layers and finally the document. One number
 * generator is passed by reference through the whole chain, and every value drawn advances it.
 * Adding or removing a draw therefore changes the numbers that come after it, and with them the
 * work that benchmarks on this document measure. Fragments carry their own braces but no
 * separators, so the caller that joins them writes the commas.
 */
#pragma once

// A generated Lottie document of the kind a designer exports for a 240-frame loop: 60 shape groups (paths,
// rectangles, ellipses and stars) with animated fills, dashed strokes with a moving offset and rotating
// group transforms, spread over shape layers with parents, and one precomposition drawn from an asset.

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace quillmere::bench {

// Deterministic numbers with fractions, so that no value is a round integer; each seed gives its own series.
class FrameNumbers {
 public:
  explicit FrameNumbers(std::uint64_t seed = 0x9E3779B97F4A7C15ULL) : state_(seed) {}

  double next(double low, double high) {
    // Unsigned overflow wraps, which gives the multiplication and addition their modulus of 2^64.
    // The state moves on before it is used, so the first value already differs from the seed.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The upper 53 bits fit a double exactly, so `unit` lies in [0, 1). A shifted state of 2^52
    // gives 0.5, which next(-60, 60) turns into 0.
    const double unit = static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 53);
    return low + unit * (high - low);
  }
  // Rounding to three decimals can reach the upper bound: 0.9996 from the range 0 to 1 prints as
  // 1.000. Equal bounds print that bound and still use up one draw.
  std::string text(double low, double high) { return fmt::format("{:.3f}", next(low, high)); }

 private:
  std::uint64_t state_;
};

// One component comes back as a bare number such as 12.345, several as an array such as [12.345,
// -3.210]. Callers insert the result as it is and add no brackets.
inline std::string frames_value(FrameNumbers& n, int components, double low, double high) {
  std::string value;
  for (int c = 0; c < components; ++c) value += (c > 0 ? ", " : "") + n.text(low, high);
  return components == 1 ? value : "[" + value + "]";
}

// Keyframes every 60 frames over 0..240, eased, the last one holding.
inline std::string frames_keyframed(FrameNumbers& n, int components, double low, double high) {
  std::string text = R"({"a": 1, "k": [)";
  for (int key = 0; key <= 4; ++key) {
    if (key > 0) text += ", ";
    text += fmt::format(R"({{"t": {}, "s": {})", key * 60, frames_value(n, components, low, high));
    // The text opened above is closed here. The holding key is a plain literal with single braces,
    // while the eased one passes through fmt and doubles them. Four eased keys draw four numbers
    // each, so a one-component property uses 5 + 16 = 21 draws.
    text += key == 4 ? R"(, "h": 1})"
                     : fmt::format(R"(, "o": {{"x": [{}], "y": [{}]}}, "i": {{"x": [{}], "y": [{}]}}}})", n.text(0.2, 0.5),
                                   n.text(0, 0.3), n.text(0.5, 0.8), n.text(0.7, 1));
  }
  return text + "]}";
}

inline std::string frames_static(FrameNumbers& n, int components, double low, double high) {
  return fmt::format(R"({{"a": 0, "k": {}}})", frames_value(n, components, low, high));
}

// The three lists grow in the same loop, so vertex p has its tangents at position p of `i` and
// `o`.
inline std::string frames_path(FrameNumbers& n, int vertices) {
  std::string v, i, o;
  for (int p = 0; p < vertices; ++p) {
    const char* comma = p > 0 ? ", " : "";
    v += fmt::format("{}[{}, {}]", comma, n.text(-60, 60), n.text(-60, 60));
    i += fmt::format("{}[{}, {}]", comma, n.text(-15, 15), n.text(-15, 15));
    o += fmt::format("{}[{}, {}]", comma, n.text(-15, 15), n.text(-15, 15));
  }
  return fmt::format(R"({{"i": [{}], "o": [{}], "v": [{}], "c": true}})", i, o, v);
}

inline std::string frames_shape(FrameNumbers& n, int index) {
  switch (index % 4) {
    case 0:
      // The three keys are drawn with the same six vertices, so the outline can be interpolated
      // point by point between them.
      return fmt::format(R"({{"ty": "sh", "ks": {{"a": 1, "k": [{{"t": 0, "s": [{}], "o": {{"x": [0.4], "y": [0]}}, "i": {{"x": [0.6], "y": [1]}}}}, {{"t": 120, "s": [{}], "o": {{"x": [0.4], "y": [0]}}, "i": {{"x": [0.6], "y": [1]}}}}, {{"t": 240, "s": [{}]}}]}}}})",
                         frames_path(n, 6), frames_path(n, 6), frames_path(n, 6));
    case 1:
      return fmt::format(R"({{"ty": "rc", "p": {}, "s": {}, "r": {}}})", frames_static(n, 2, -20, 20),
                         frames_keyframed(n, 2, 30, 90), frames_static(n, 1, 0, 12));
    case 2:
      return fmt::format(R"({{"ty": "el", "p": {}, "s": {}}})", frames_static(n, 2, -20, 20),
                         frames_keyframed(n, 2, 20, 80));
    default:
      // The outer radius (30 to 50) and the inner one (12 to 20) have ranges that do not overlap,
      // so the star keeps its spikes at every keyframe.
      return fmt::format(R"({{"ty": "sr", "sy": 1, "p": {}, "pt": {}, "or": {}, "os": {}, "ir": {}, "is": {}, "r": {}}})",
                         frames_static(n, 2, -20, 20), frames_static(n, 1, 5, 7), frames_keyframed(n, 1, 30, 50),
                         frames_static(n, 1, 0, 30), frames_static(n, 1, 12, 20), frames_static(n, 1, 0, 0),
                         frames_keyframed(n, 1, 0, 360));
  }
}

// The shape comes first, then its paints, then the transform. Shape kind, line cap and fill rule
// follow index modulo 4, 3 and 2, so the combination repeats after twelve groups: index 5 gives a
// rectangle with cap 3 and fill rule 2, and so does index 17.
inline std::string frames_group(FrameNumbers& n, int index) {
  return fmt::format(
      R"({{"ty": "gr", "nm": "Group {}", "it": [{}, )"
      R"({{"ty": "st", "c": {}, "o": {}, "w": {}, "lc": {}, "lj": 2, "d": [{{"n": "d", "v": {}}}, {{"n": "g", "v": {}}}, {{"n": "o", "v": {}}}]}}, )"
      R"({{"ty": "fl", "c": {}, "o": {}, "r": {}}}, )"
      R"({{"ty": "tr", "p": {}, "a": {}, "s": {}, "r": {}, "o": {}}}]}})",
      index, frames_shape(n, index), frames_static(n, 4, 0, 1), frames_static(n, 1, 80, 100),
      frames_keyframed(n, 1, 1, 5), 1 + index % 3, frames_static(n, 1, 6, 14), frames_static(n, 1, 3, 8),
      frames_keyframed(n, 1, 0, 40), frames_keyframed(n, 3, 0, 1), frames_static(n, 1, 60, 100), 1 + index % 2,
      frames_keyframed(n, 2, 40, 470), frames_static(n, 2, -5, 5), frames_static(n, 2, 80, 120),
      frames_keyframed(n, 1, -180, 180), frames_static(n, 1, 100, 100));
}

// `extra` is pasted right before the closing brace of the layer, so it must be empty or begin with
// a comma. It is an argument and not part of the format string, so braces in it would need no
// doubling.
inline std::string frames_shape_layer(FrameNumbers& n, int index, int first_group, int groups, const std::string& extra) {
  std::string shapes;
  for (int g = 0; g < groups; ++g) shapes += (g > 0 ? ", " : "") + frames_group(n, first_group + g);
  return fmt::format(
      R"({{"ty": 4, "ind": {}, "nm": "Layer {}", "ks": {{"o": {}, "r": {}, "p": {}, "a": {}, "s": {}}}, "shapes": [{}], "ip": 0, "op": 240, "st": 0{}}})",
      index, index, frames_static(n, 1, 80, 100), frames_keyframed(n, 1, -20, 20), frames_keyframed(n, 2, 200, 312),
      frames_static(n, 2, 250, 262), frames_static(n, 2, 95, 105), shapes, extra);
}

// 512 × 512, frames 0 to 240: five shape layers of ten groups each (the last two parented to the first), and
// a precomposition layer starting at frame 20 that draws an asset of ten more.
inline std::string frames_document_text() {
  FrameNumbers n;
  std::string layers;
  for (int layer = 0; layer < 5; ++layer) {
    if (layer > 0) layers += ", ";
    // `ind` counts from 1 while the loop counts from 0, so parent 1 is the layer made in the first
    // pass.
    layers += frames_shape_layer(n, layer + 1, layer * 10, 10, layer >= 3 ? R"(, "parent": 1)" : "");
  }
  // Position and anchor are both the centre of the canvas, so the 80% scale shrinks towards it:
  // the corner at 0 lands on 256 - 0.8 × 256 = 51.2.
  layers += R"(, {"ty": 0, "ind": 6, "refId": "comp_0", "w": 512, "h": 512, "ip": 0, "op": 240, "st": 20, "ks": {"p": {"a": 0, "k": [256, 256]}, "a": {"a": 0, "k": [256, 256]}, "s": {"a": 0, "k": [80, 80]}}})";
  // The id must match the `refId` above. Groups 50 to 59 continue the numbering of the outer
  // layers, which end at 49.
  const std::string asset =
      fmt::format(R"({{"id": "comp_0", "layers": [{}]}})", frames_shape_layer(n, 1, 50, 10, ""));
  return fmt::format(R"({{"v": "5.7.4", "fr": 30, "ip": 0, "op": 240, "w": 512, "h": 512, "nm": "Frames", "assets": [{}], "layers": [{}]}})",
                     asset, layers);
}

}  // namespace quillmere::bench
