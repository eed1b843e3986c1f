#pragma once

// Drawable models from short Lottie texts, and frames composed from them the way baking composes them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/model/layers.hpp"
#include "render/compose/compose_frame.hpp"

namespace quillmere::plugins::animation::test {

inline lottie::ParsedAnimation model_of(const std::string& text) {
  auto document = lottie::read_lottie_json(text);
  if (!document) {
    ADD_FAILURE() << document.error().message << " in " << text;
    return {};
  }
  return lottie::parse_lottie_document(*document);
}

struct ComposedFrame {
  std::vector<Vec2> curves;
  std::vector<PathGpu> paths;
  ComposeOutcome outcome;
};

inline ComposedFrame compose_at(const lottie::ParsedAnimation& document, float t) {
  ComposedFrame frame;
  frame.outcome = compose_frame(document.layers, document, t, lottie::AffineMatrix::identity(), 1.0f, frame.curves,
                                frame.paths, document.width, document.height);
  return frame;
}

// A document of 100 × 100 with `layers` (the JSON array's inside) and `assets` (likewise).
inline std::string document_with(const std::string& layers, const std::string& assets = {}) {
  std::string text = R"({"v": "5.7.0", "fr": 30, "ip": 0, "op": 60, "w": 100, "h": 100, "layers": [)" + layers + "]";
  if (!assets.empty()) text += R"(, "assets": [)" + assets + "]";
  return text + "}";
}

// A shape layer with "ind" `index` holding one filled square (10 wide at (x, 10)), then `members`; "ip" 0
// and "op" 60 unless `members` gives them.
inline std::string square_layer(int index, const std::string& members = {}, float x = 10.0f) {
  std::string text = R"({"ty": 4, "ind": )" + std::to_string(index);
  if (members.find(R"("ip")") == std::string::npos) text += R"(, "ip": 0)";
  if (members.find(R"("op")") == std::string::npos) text += R"(, "op": 60)";
  text += R"(, "ks": {}, "shapes": [{"ty": "gr", "it": [)"
                     R"({"ty": "rc", "p": {"k": [)" + std::to_string(x) + R"(, 10]}, "s": {"k": [10, 10]}},)"
                     R"({"ty": "fl", "c": {"k": [1, 0, 0, 1]}, "o": {"k": 100}}]}])";
  if (!members.empty()) text += ", " + members;
  return text + "}";
}

}  // namespace quillmere::plugins::animation::test
