#pragma once

// The drawable model of one Lottie file: the layers that are shown, each with its typed transform, opacity,
// timing and content, and the precomposition assets. Built once per file and never changed; it owns copies
// of everything it keeps from the read records.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "document/model/shapes.hpp"
#include "document/model/transform.hpp"
#include "document/read/document.hpp"

namespace quillmere::plugins::animation::lottie {

struct ShapeContent {
  std::vector<ParsedGroup> groups;
  friend bool operator==(const ShapeContent&, const ShapeContent&) = default;
};

// A solid draws nothing; it still serves as a parent.
struct SolidContent {
  friend bool operator==(const SolidContent&, const SolidContent&) = default;
};

struct PrecompContent {
  std::string asset_id;  // empty when the layer has no "refId"
  friend bool operator==(const PrecompContent&, const PrecompContent&) = default;
};

struct NoContent {
  friend bool operator==(const NoContent&, const NoContent&) = default;
};

using LayerContent = std::variant<ShapeContent, SolidContent, PrecompContent, NoContent>;

struct ParsedLayer {
  std::string name;
  ParsedTransform transform;
  AnimatedScalar opacity = default_opacity;  // percent
  std::optional<std::uint32_t> parent;
  std::optional<std::int32_t> matte_mode;
  std::optional<std::uint32_t> matte_parent;
  LayerContent content;
  std::uint32_t index = 0;
  float in_point = 0.0f;
  float out_point = 0.0f;
  float start_time = 0.0f;
  bool is_matte = false;

  friend bool operator==(const ParsedLayer&, const ParsedLayer&) = default;
};

struct ParsedAsset {
  std::string id;
  std::vector<ParsedLayer> layers;  // hidden ones left out
  friend bool operator==(const ParsedAsset&, const ParsedAsset&) = default;
};

struct ParsedAnimation {
  std::string name;
  float frame_rate = 0.0f;
  float in_point = 0.0f;
  float out_point = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  std::vector<ParsedLayer> layers;  // file order, hidden ones left out
  std::vector<ParsedAsset> assets;  // file order, every asset kept

  friend bool operator==(const ParsedAnimation&, const ParsedAnimation&) = default;
};

// Never fails: hidden layers are left out, unusable content becomes defaults, zeros or omissions.
ParsedAnimation parse_lottie_document(const LottieAnimation& animation);

// One layer, or "hidden layer" for a layer whose "hd" is true (the document's walks drop it silently).
std::expected<ParsedLayer, std::string> parse_lottie(const LottieLayer& layer);

}  // namespace quillmere::plugins::animation::lottie
