// What loading one Lottie file costs before its first frame: the strict read of the whole text and the
// conversion into the drawable model, beside a plain JSON parse of the same bytes in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "frames_document.hpp"
#include "document/model/layers.hpp"
#include "document/read/document.hpp"

namespace {

namespace lottie = quillmere::plugins::animation::lottie;

// The series of this benchmark's document, apart from the frames document's.
class Numbers : public quillmere::bench::FrameNumbers {
 public:
  Numbers() : FrameNumbers(0x2545F4914F6CDD1DULL) {}
};

// Returns two members without braces around them, so the caller has to open and close the keyframe
// object.
std::string easing(Numbers& n) {
  return fmt::format(R"("o": {{"x": [{}], "y": [{}]}}, "i": {{"x": [{}], "y": [{}]}})", n.text(0, 1), n.text(0, 1),
                     n.text(0, 1), n.text(0, 1));
}

// A property with `keys` keyframes of `components` numbers each; the last one holds.
std::string keyframed(Numbers& n, int keys, int components, double low, double high) {
  // Keys are 15 frames apart, so three of them stand at 0, 15 and 30. Unlike frames_value, a
  // single component is also wrapped in an array here.
  std::string text = R"({"a": 1, "k": [)";
  for (int key = 0; key < keys; ++key) {
    if (key > 0) text += ", ";
    std::string value;
    for (int c = 0; c < components; ++c) value += (c > 0 ? ", " : "") + n.text(low, high);
    text += fmt::format(R"({{"t": {}, "s": [{}], )", key * 15, value);
    // The line above leaves the object open after a comma. The last key closes it with the hold
    // flag and draws no easing; the others add four easing numbers and the brace.
    text += key + 1 == keys ? R"("h": 1})" : easing(n) + "}";
  }
  return text + R"(], "ix": 2})";
}

// One component is written as a bare number, several as an array. Equal bounds give a constant:
// 100 to 100 prints 100.000, yet it still advances the series.
std::string static_value(Numbers& n, int components, double low, double high) {
  std::string value;
  for (int c = 0; c < components; ++c) value += (c > 0 ? ", " : "") + n.text(low, high);
  return components == 1 ? fmt::format(R"({{"a": 0, "k": {}}})", value) : fmt::format(R"({{"a": 0, "k": [{}]}})", value);
}

// Writes one vertex and its two tangents per pass, so the three lists have the same length.
// Tangents reach 20 units at most against 200 for the vertices.
std::string path_object(Numbers& n, int vertices) {
  std::string v, i, o;
  for (int p = 0; p < vertices; ++p) {
    const char* comma = p > 0 ? ", " : "";
    v += fmt::format("{}[{}, {}]", comma, n.text(-200, 200), n.text(-200, 200));
    i += fmt::format("{}[{}, {}]", comma, n.text(-20, 20), n.text(-20, 20));
    o += fmt::format("{}[{}, {}]", comma, n.text(-20, 20), n.text(-20, 20));
  }
  return fmt::format(R"({{"i": [{}], "o": [{}], "v": [{}], "c": true}})", i, o, v);
}

// Keys are 20 frames apart and share one vertex count, so neighbouring outlines match point for
// point. The last key carries easing like the others and has no hold flag.
std::string animated_path(Numbers& n, int keys, int vertices) {
  std::string text = R"({"a": 1, "k": [)";
  for (int key = 0; key < keys; ++key) {
    text += fmt::format(R"({}{{"t": {}, "s": [{}], {}}})", key > 0 ? ", " : "", key * 20, path_object(n, vertices),
                        easing(n));
  }
  return text + "]}";
}

// Rotation is the animated part; the remaining members are constant over time. Both levels of
// shape_group put this object at the end of their item list.
std::string group_transform(Numbers& n) {
  return fmt::format(R"({{"ty": "tr", "p": {}, "a": {}, "s": {}, "r": {}, "o": {}, "sk": {}, "sa": {}, "nm": "Transform"}})",
                     static_value(n, 2, -50, 50), static_value(n, 2, -5, 5), static_value(n, 2, 80, 120),
                     keyframed(n, 3, 1, -180, 180), static_value(n, 1, 100, 100), static_value(n, 1, 0, 0),
                     static_value(n, 1, 0, 0));
}

// A shape group as drawing tools write them: an animated path, a rectangle, an ellipse, a star, paints and a
// nested group with its own transform.
std::string shape_group(Numbers& n, int index) {
  // Built in a statement of its own, so its numbers are drawn before those of the outer group,
  // although its text lands in the middle of it.
  const std::string inner = fmt::format(
      R"({{"ty": "gr", "nm": "Inner {}", "it": [{{"ty": "el", "p": {}, "s": {}, "nm": "Ellipse"}}, )"
      R"({{"ty": "fl", "c": {}, "o": {}, "r": 1, "nm": "Fill"}}, {}], "bm": 0, "hd": false}})",
      index, static_value(n, 2, -30, 30), keyframed(n, 3, 2, 10, 60), static_value(n, 4, 0, 1),
      keyframed(n, 2, 1, 0, 100), group_transform(n));
  // Placeholders are filled by position, so a new member needs its argument at the same place in
  // the list below. The nested group sits after the star and before the stroke and fill.
  return fmt::format(
      R"({{"ty": "gr", "nm": "Group {}", "it": [{{"ty": "sh", "ks": {}, "nm": "Path", "d": 1}}, )"
      R"({{"ty": "rc", "p": {}, "s": {}, "r": {}, "nm": "Rect", "d": 1}}, )"
      R"({{"ty": "sr", "sy": 1, "p": {}, "pt": {}, "or": {}, "os": {}, "ir": {}, "is": {}, "r": {}, "nm": "Star"}}, )"
      R"({}, {{"ty": "st", "c": {}, "o": {}, "w": {}, "lc": 2, "lj": 2, "ml": 4, "d": [{{"n": "d", "nm": "dash", "v": {}}}, {{"n": "g", "nm": "gap", "v": {}}}], "nm": "Stroke"}}, )"
      R"({{"ty": "fl", "c": {}, "o": {}, "r": 1, "nm": "Fill"}}, {}], "np": 6, "cix": 2, "bm": 0, "ix": 1, "hd": false}})",
      index, animated_path(n, 3, 8), static_value(n, 2, -40, 40), keyframed(n, 2, 2, 20, 80),
      static_value(n, 1, 0, 10), static_value(n, 2, -40, 40), static_value(n, 1, 5, 5), static_value(n, 1, 30, 50),
      static_value(n, 1, 0, 0), static_value(n, 1, 10, 20), static_value(n, 1, 0, 0), keyframed(n, 2, 1, 0, 360),
      inner, keyframed(n, 3, 4, 0, 1), static_value(n, 1, 100, 100), keyframed(n, 2, 1, 1, 6),
      static_value(n, 1, 4, 12), static_value(n, 1, 2, 8), static_value(n, 4, 0, 1), static_value(n, 1, 100, 100),
      group_transform(n));
}

// Position, anchor and scale have three components here, against two in the group transforms. The
// properties also end at different keys: scale at frame 15, opacity and rotation at 30, position
// at 45.
std::string layer_transform(Numbers& n) {
  return fmt::format(R"({{"o": {}, "r": {}, "p": {}, "a": {}, "s": {}}})", keyframed(n, 3, 1, 0, 100),
                     keyframed(n, 3, 1, -90, 90), keyframed(n, 4, 3, 0, 512), static_value(n, 3, -10, 10),
                     keyframed(n, 2, 3, 50, 150));
}

std::string shape_layer(Numbers& n, int index) {
  // One group of everything, then a top-level ellipse with its own paint.
  const std::string shapes =
      shape_group(n, index) +
      fmt::format(R"(, {{"ty": "el", "p": {}, "s": {}}}, {{"ty": "st", "c": {}, "o": {}, "w": {}}})",
                  static_value(n, 2, -100, 100), static_value(n, 2, 5, 25), static_value(n, 4, 0, 1),
                  static_value(n, 1, 100, 100), static_value(n, 1, 1, 3));
  // `ind` is index + 1, so a parent equal to `index` names the layer just before this one.
  // Multiples of five get no parent, which keeps the chains short and leaves index 0 without a
  // reference to a layer that does not exist.
  return fmt::format(
      R"({{"ddd": 0, "ind": {}, "ty": 4, "nm": "Layer {}", "sr": 1, "ks": {}, "ao": 0, "shapes": [{}], )"
      R"("ip": 0, "op": 180, "st": 0, "bm": 0{}}})",
      index + 1, index, layer_transform(n), shapes, index % 5 == 0 ? "" : fmt::format(R"(, "parent": {})", index));
}

// About 1 MB: 200 layers (shape layers, with a solid and a precomposition among every ten) and one asset.
std::string generated_document() {
  Numbers n;
  std::string layers;
  // The 200 passes give 20 solids, 20 precompositions and 160 shape layers. Solids and
  // precompositions have no parent, so they cut the chains too: index 9 hangs on 8 and 8 on the
  // precomposition at 7, and no layer has more than two ancestors.
  for (int index = 0; index < 200; ++index) {
    if (!layers.empty()) layers += ", ";
    if (index % 10 == 3) {
      layers += fmt::format(R"({{"ty": 1, "ind": {}, "nm": "Solid", "ks": {}, "sc": "#1e90ff", "sw": 512, "sh": 512, "ip": 0, "op": 180, "st": 0}})",
                            index + 1, layer_transform(n));
    } else if (index % 10 == 7) {
      // The 20 precomposition layers name the same asset, so its one shape layer is written once
      // and referred to many times.
      layers += fmt::format(R"({{"ty": 0, "ind": {}, "nm": "Precomp", "refId": "comp_0", "ks": {}, "w": 512, "h": 512, "ip": 0, "op": 180, "st": 0}})",
                            index + 1, layer_transform(n));
    } else {
      layers += shape_layer(n, index);
    }
  }
  // 900 is a multiple of five, so this layer gets no parent. With another remainder it would name
  // one that its composition, which holds this single layer, does not have.
  const std::string asset = fmt::format(R"({{"id": "comp_0", "nm": "Comp", "fr": 30, "layers": [{}]}})", shape_layer(n, 900));
  // The image entry is an asset without layers, and no layer here refers to it.
  return fmt::format(
      R"({{"v": "5.7.4", "fr": 29.97, "ip": 0, "op": 180, "w": 512, "h": 512, "nm": "Generated", "ddd": 0, "assets": [{}, {{"id": "image_0", "w": 64, "h": 64, "u": "images/", "p": "img_0.png", "e": 0}}], "layers": [{}], "markers": []}})",
      asset, layers);
}

// The text is generated on the first call and then shared, so the three benchmarks work on
// identical bytes. They fetch it before their loops, which keeps the generation out of the
// timings.
const std::string& document_text() {
  static const std::string text = generated_document();
  return text;
}

void BM_ReadAndConvertLottie(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    auto document = lottie::read_lottie_json(text);
    // A failed read ends the benchmark with the reader's own message, before the result is
    // dereferenced below.
    if (!document) {
      state.SkipWithError(document.error().message.c_str());
      return;
    }
    // The converted model is a temporary and the read document goes out of scope with the
    // iteration, so releasing both is part of the measured time.
    benchmark::DoNotOptimize(lottie::parse_lottie_document(*document));
  }
  // Text length times iterations gives the total from which the library derives bytes per second,
  // the figure to compare with the other two benchmarks.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadAndConvertLottie)->Unit(benchmark::kMillisecond);

// Times the read without the conversion, so the gap to BM_ReadAndConvertLottie is roughly what the
// conversion costs.
void BM_ReadLottie(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) benchmark::DoNotOptimize(lottie::read_lottie_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLottie)->Unit(benchmark::kMillisecond);

// The yardstick: a plain parse of the same bytes into a JSON value.
void BM_PlainJsonParse(benchmark::State& state) {
  const std::string& text = document_text();
  // Builds a complete value tree and frees it again in each iteration. Malformed text would throw
  // here instead of returning an error.
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond);

}  // namespace
