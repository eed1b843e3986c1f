#pragma once

// The records of one Lottie file as read: the document, its precomposition assets and its layers. They are
// read-only once built; the conversion into the drawable model copies what it keeps and drops them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/read/animated_property.hpp"
#include "document/read/shape_items.hpp"

namespace quillmere::plugins::animation::lottie {

struct LottieLayer {
  std::int32_t ddd = 0;
  std::uint32_t ind = 0;  // referred to by other layers' "parent" and "tp"
  std::int32_t ty = 0;    // 0 precomposition, 1 solid, 4 shape; any other carries only a transform
  std::string nm;
  std::optional<bool> hd;
  std::optional<std::uint32_t> parent;
  float sr = 1.0f;
  LottieTransform ks;
  std::int32_t ao = 0;
  float ip = 0.0f;
  float op = 0.0f;
  float st = 0.0f;
  std::int32_t bm = 0;
  std::optional<std::int32_t> tt;
  std::optional<std::int32_t> td;
  std::optional<std::uint32_t> tp;
  std::vector<LottieShape> shapes;
  std::optional<std::string> refId;
  std::optional<std::string> sc;
  std::optional<float> sw;
  std::optional<float> sh;

  friend bool operator==(const LottieLayer&, const LottieLayer&) = default;
};

// An asset of another kind (an image and the like) has no "layers" and reads with none.
struct LottieAsset {
  std::string id;
  std::vector<LottieLayer> layers;

  friend bool operator==(const LottieAsset&, const LottieAsset&) = default;
};

struct LottieAnimation {
  std::string v;
  float fr = 0.0f;
  float ip = 0.0f;
  float op = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  std::string nm;
  std::int32_t ddd = 0;
  std::vector<LottieAsset> assets;
  std::vector<LottieLayer> layers;

  friend bool operator==(const LottieAnimation&, const LottieAnimation&) = default;
};

// The whole text of one file: one JSON object or array, then only white space. A failure keeps nothing and
// carries the reader's message with its position.
LottieRead<LottieAnimation> read_lottie_json(std::string_view text);

// One layer from its node, as the document and asset lists read it.
LottieRead<LottieLayer> read_lottie_layer(const Document& document, const Node& node);

}  // namespace quillmere::plugins::animation::lottie
